#pragma once
// The tween registry, one per engine: owns every running tween under a handle that is
// never reused, advances them once per frame with the frame clock, and keeps the end handlers
// they post until the engine takes them (the engine runs them as deferred calls, never
// inside `advance`). Layers and the engine keep handles, never pointers.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "tween/tween.h"

namespace corvane {

using TweenHandle = uint32_t; // 0 = none

// A running tween as a layer node holds it.
class INodeTween {
public:
    virtual ~INodeTween() = default;
    virtual bool is_alive() const = 0;
    // Stops without the final value and without the end handler.
    virtual void stop() = 0;
    // Jumps to the final value and runs the end handler.
    virtual void finish() = 0;
};

class CTweenHandle;

class CTweenRegistry : public ITweenHandlerSink, public std::enable_shared_from_this<CTweenRegistry> {
public:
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
    void post_handler(std::function<void()> handler) override;
    std::vector<std::function<void()>> take_handlers();
    bool has_handlers() const { return !m_handlers.empty(); }

    // Registers the tween and returns its handle for a node (`CCorvaneLayer::add_tween`);
    // null for an empty pointer. The registry must be held by a shared pointer.
    std::shared_ptr<CTweenHandle> start(std::unique_ptr<ITween> tween);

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

// A handle as a layer node holds it; it outlives its registry harmlessly.
class CTweenHandle : public INodeTween {
public:
    CTweenHandle(std::weak_ptr<CTweenRegistry> registry, TweenHandle handle)
        : m_registry(std::move(registry)), m_handle(handle) {}
    bool is_alive() const override {
        auto r = m_registry.lock();
        return r && r->is_alive(m_handle);
    }
    void stop() override {
        if (auto r = m_registry.lock()) r->stop_tween(m_handle);
    }
    void finish() override {
        if (auto r = m_registry.lock()) r->finish_tween(m_handle);
    }
    TweenHandle handle() const { return m_handle; }

private:
    std::weak_ptr<CTweenRegistry> m_registry;
    TweenHandle m_handle;
};

} // namespace corvane
