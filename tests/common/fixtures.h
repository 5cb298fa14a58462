#pragma once
// Small pieces shared by the unit tests: a temporary current folder and a captured log.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "base/debug_log.h"

namespace corvane::test {

// A fresh temporary folder that is the current directory for the object's life (game
// data is looked up relative to the current directory).
class CTempCurrentFolder {
public:
    CTempCurrentFolder() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "corvane-test-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) ADD_FAILURE() << "mkdtemp failed";
        m_dir = tmpl;
        m_old = std::filesystem::current_path();
        std::filesystem::current_path(m_dir);
    }
    ~CTempCurrentFolder() {
        std::filesystem::current_path(m_old);
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
    CTempCurrentFolder(const CTempCurrentFolder&) = delete;
    CTempCurrentFolder& operator=(const CTempCurrentFolder&) = delete;
    const std::filesystem::path& path() const { return m_dir; }

private:
    std::filesystem::path m_dir, m_old;
};

// Collects the debug log at the given mode and level for the object's life.
class CLogCapture {
public:
    explicit CLogCapture(int mode = 1, int level = 1) {
        CDebugLog& log = CDebugLog::instance();
        m_mode = log.mode();
        m_level = log.level();
        log.set_mode(mode);
        log.set_level(level);
        log.set_sink([this](std::string_view line) { m_text += line; });
    }
    ~CLogCapture() {
        CDebugLog& log = CDebugLog::instance();
        log.set_sink(nullptr);
        log.set_mode(m_mode);
        log.set_level(m_level);
    }
    CLogCapture(const CLogCapture&) = delete;
    CLogCapture& operator=(const CLogCapture&) = delete;

    const std::string& text() const { return m_text; }
    std::string take() { return std::exchange(m_text, std::string()); }

private:
    std::string m_text;
    int m_mode = 0;
    int m_level = 0;
};

} // namespace corvane::test
