#pragma once
// The engine's debug log. Lines are indented by two spaces per call-stack entry and
// go to standard output (mode 1, one flushed UTF-8 line each) or to the pending buffer of
// the inter-process channel (mode 2).
//
// Script text is always an argument, never the format. String arguments are taken to be
// in the game's encoding and converted to UTF-8; wrap text that is already UTF-8 (the
// engine's own messages) in Utf8{...}.
#include <cstdarg>
#include <functional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "base/charset.h"

namespace corvane {

struct Utf8 {
    std::string_view text;
};

class CDebugLog {
public:
    static constexpr size_t kLineLimit = 10240;

    static CDebugLog& instance();

    void set_mode(int mode) { m_mode = mode; }
    void set_level(int level) { m_level = level; }
    int mode() const { return m_mode; }
    int level() const { return m_level; }
    // What indents the lines: the engine that is running installs itself for as long as
    // it runs (see CLogScope); none means no indentation.
    class IDepthSource {
    public:
        virtual int log_depth() const = 0;

    protected:
        ~IDepthSource() = default;
    };
    const IDepthSource* depth_source() const { return m_depth; }
    void set_depth_source(const IDepthSource* source) { m_depth = source; }
    // Replaces standard output (tests); an empty sink restores it.
    void set_sink(std::function<void(std::string_view)> sink) { m_sink = std::move(sink); }

    bool enabled(int level) const { return m_mode != 0 && level <= m_level; }

    template <class... Args>
    void log(int level, const char* format, const Args&... args) {
        if (!enabled(level)) return;
        auto held = std::make_tuple(adapt(args)...);
        std::apply([&](const auto&... h) { write(format, pass(h)...); }, held);
    }

    // Mode 2: the output gathered since the last call.
    std::string take_pending();

private:
    void write(const char* format, ...) __attribute__((format(printf, 2, 3)));

    std::string adapt(const std::string& s) const { return to_utf8(game_code_page(), s); }
    std::string adapt(std::string_view s) const { return to_utf8(game_code_page(), s); }
    std::string adapt(const char* s) const { return to_utf8(game_code_page(), s ? s : "(null)"); }
    std::string adapt(Utf8 u) const { return std::string(u.text); }
    template <class T, std::enable_if_t<std::is_arithmetic_v<T> || std::is_enum_v<T>, int> = 0>
    T adapt(T v) const { return v; }
    template <size_t N>
    std::string adapt(const char (&s)[N]) const { return to_utf8(game_code_page(), s); }

    static const char* pass(const std::string& s) { return s.c_str(); }
    template <class T>
    static T pass(T v) { return v; }

    int m_mode = 0;
    int m_level = 0;
    const IDepthSource* m_depth = nullptr;
    std::function<void(std::string_view)> m_sink;
    std::string m_pending;
};

// While it lives, lines are indented by `source` and game text is read in `cp`; the
// previous source and code page come back when it ends, so engines can nest and take
// turns in one process.
class CLogScope {
public:
    CLogScope(const CDebugLog::IDepthSource* source, CodePage cp)
        : m_source(CDebugLog::instance().depth_source()), m_code_page(game_code_page()) {
        CDebugLog::instance().set_depth_source(source);
        set_game_code_page(cp);
    }
    ~CLogScope() {
        CDebugLog::instance().set_depth_source(m_source);
        set_game_code_page(m_code_page);
    }
    CLogScope(const CLogScope&) = delete;
    CLogScope& operator=(const CLogScope&) = delete;

private:
    const CDebugLog::IDepthSource* m_source;
    CodePage m_code_page;
};

template <class... Args>
void debug_log(int level, const char* format, const Args&... args) {
    CDebugLog::instance().log(level, format, args...);
}

} // namespace corvane
