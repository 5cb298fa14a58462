#pragma once
// The engine's cache of loaded scripts: file name -> blocks and labels. Files are parsed
// once (text or precompiled) and kept until the script reload discards them.
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/charset.h"
#include "script/script_block.h"

namespace corvane {

class CScriptCache {
public:
    // Runs the source of one `lua` block of `file` (the block's `line`) at load time; true
    // on failure with `error` set to the Lua message. Without a runner the blocks are only
    // emptied.
    using LuaRunner =
        std::function<bool(const std::string& file, int32_t line, const std::string& script, std::string& error)>;

    void set_lua_runner(LuaRunner runner) { m_lua = std::move(runner); }
    // The code page of text scripts; unset means the game's code page at each load.
    void set_code_page(std::optional<CodePage> cp) { m_cp = cp; }

    // Loads `name` (or, when that does not open, name + ".iet") unless it is cached;
    // true on failure (missing file, or a corrupt precompiled file), with no message.
    // `file` receives the name the script is cached under.
    [[nodiscard]] bool load(const std::string& name, std::string* file = nullptr);

    // The cached name for `name` (itself or name + ".iet"), or nullptr when not loaded.
    const std::string* resolve(const std::string& name) const;
    const CParsedScript* find(const std::string& file) const;
    const std::vector<CScriptBlock>* blocks(const std::string& file) const;
    const CLabelMap* labels(const std::string& file) const;
    // Index of the label in the file, or -1 when the file or the label is unknown.
    int32_t label(const std::string& file, const std::string& label) const;

    // Discards every cached script (script reload).
    void clear() { m_scripts.clear(); }
    size_t size() const { return m_scripts.size(); }

private:
    void run_lua(const std::string& file, CParsedScript& script);

    // Node-based, so references handed out stay valid while other files are loaded.
    std::unordered_map<std::string, CParsedScript> m_scripts;
    LuaRunner m_lua;
    std::optional<CodePage> m_cp;
};

} // namespace corvane
