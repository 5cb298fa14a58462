#pragma once
// The process-wide tween registry: owns every running tween under a handle that is never
// reused, advances them once per frame with the frame clock, and keeps the end handlers
// they post until the engine takes them (the engine runs them as deferred calls, never
// inside `advance`). Layers and the engine keep handles, never pointers.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "display/corvane_layer.h"
#include "display/tween.h"

namespace corvane {

using TweenHandle = uint32_t; // 0 = none

class CTweenRegistry {
public:
    static CTweenRegistry& instance();

    CTweenRegistry() = default;
    CTweenRegistry(const CTweenRegistry&) = delete;
    CTweenRegistry& operator=(const CTweenRegistry&) = delete;

    // Takes ownership; 0 for an empty pointer. A tween registered while the registry
    // advances waits for the next advance.
    TweenHandle register_tween(std::unique_ptr<ITween> tween);
    // True from registration until the advance after the tween ended or was stopped.
    bool is_alive(TweenHandle handle) const;
    void stop_tween(TweenHandle handle);
    void finish_tween(TweenHandle handle);
    // Valid until the next advance or clear; null for an unknown handle.
    ITween* get_tween(TweenHandle handle) const;

    // Updates every tween with the frame time; the ended ones are deleted.
    void advance(uint32_t now);
    bool is_advancing() const { return m_advancing; }

    // End handlers posted by tweens (by an advance, a finish or a stop), in order.
    void post_handler(std::function<void()> handler);
    std::vector<std::function<void()>> take_handlers();
    bool has_handlers() const { return !m_handlers.empty(); }

    // Tweens held, both those advanced and those waiting for the next advance.
    size_t size() const { return m_tweens.size() + m_added.size(); }
    // Drops every tween (no final values, no handlers) and every pending handler.
    void clear();

private:
    std::map<TweenHandle, std::unique_ptr<ITween>> m_tweens;
    std::map<TweenHandle, std::unique_ptr<ITween>> m_added; // registered during an advance
    std::vector<std::function<void()>> m_handlers;
    TweenHandle m_next = 0;
    bool m_advancing = false;
};

// A handle of the process-wide registry as a layer node holds it.
class CTweenHandle : public INodeTween {
public:
    explicit CTweenHandle(TweenHandle handle) : m_handle(handle) {}
    bool is_alive() const override { return CTweenRegistry::instance().is_alive(m_handle); }
    void stop() override { CTweenRegistry::instance().stop_tween(m_handle); }
    void finish() override { CTweenRegistry::instance().finish_tween(m_handle); }
    TweenHandle handle() const { return m_handle; }

private:
    TweenHandle m_handle;
};

// Registers the tween with the process-wide registry and returns its handle for a node
// (`CCorvaneLayer::add_tween`); null for an empty pointer.
std::shared_ptr<CTweenHandle> start_tween(std::unique_ptr<ITween> tween);

} // namespace corvane
