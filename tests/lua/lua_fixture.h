#pragma once
// An engine with its Lua bridge over a temporary game folder, with the log captured.
// Lua code under test reports through `c:debug(...)`, so what it saw is in the log.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "base/charset.h"
#include "common/fixtures.h"
#include "engine/corvane.h"
#include "input/input.h"
#include "lua/lua_bridge.h"
#include "platform/window_backend.h"

namespace corvane::test {

inline void write_game_file(const std::string& name, const std::string& text) {
    std::filesystem::path p(name);
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

class LuaFixture : public ::testing::Test {
protected:
    // Boots main.iet with `script`; `input`: scripted input lines for a headless window.
    void boot(const std::string& script, const std::string& input = "") {
        write_game_file("main.iet", script);
        if (!input.empty()) {
            write_game_file("input.txt", input);
            HeadlessOptions o;
            o.input_file = (m_folder.path() / "input.txt").string();
            m_backend = make_headless_backend(o);
            ASSERT_FALSE(m_backend->create(WindowConfig{}));
            m_input = std::make_unique<CInput>(*m_backend);
        }
        CDynamicVariables s;
        s.ini.boot = "main.iet";
        s.ini.debug_mode = 1;
        s.ini.debug_level = 1;
        m_engine = std::make_unique<CCorvane>(s, m_input.get());
        m_lua = &add_lua_subsystem(*m_engine);
        ASSERT_FALSE(m_engine->boot());
    }
    // One frame: the window's events, the input sample and the engine's update.
    void frame() {
        if (m_backend) {
            m_backend->begin_frame(m_frame);
            WindowEvent e;
            while (m_backend->poll_event(e)) {
            }
        }
        ++m_frame;
        m_engine->step(m_now += 16);
    }
    // Runs Lua code as a chunk; it must not fail.
    void run(const std::string& code) { ASSERT_FALSE(m_lua->run_chunk(code, "=test")) << m_lua->last_error(); }
    // The last error text, in UTF-8.
    std::string last_error() const { return to_utf8(m_engine->code_page(), m_lua->last_error()); }
    std::string take_log() { return m_log.take(); }
    CCorvane& engine() { return *m_engine; }
    CLua& lua() { return *m_lua; }

    CTempCurrentFolder m_folder;
    CLogCapture m_log{1, 1};
    std::unique_ptr<IWindowBackend> m_backend;
    std::unique_ptr<CInput> m_input;
    std::unique_ptr<CCorvane> m_engine;
    CLua* m_lua = nullptr;
    long m_frame = 0;
    uint32_t m_now = 1000;
};

} // namespace corvane::test
