/*
 * Keeps parsed scripts keyed by the name their file was read under. load tries the name itself,
 * then the name plus ".iet", parses the data as precompiled or text, runs its lua blocks once and
 * stores the result. The lookup methods only read what load stored and never load anything
 * themselves.
 */
#include "script/script_cache.h"

#include "base/debug_log.h"
#include "fs/game_file.h"
#include "script/binary_script.h"
#include "script/script_parser.h"

namespace corvane {

const std::string* CScriptCache::resolve(const std::string& name) const {
    auto it = m_scripts.find(name);
    // The exact name wins over the one with ".iet" added, matching the order in which load reads
    // files.
    if (it == m_scripts.end()) it = m_scripts.find(name + ".iet");
    return it == m_scripts.end() ? nullptr : &it->first;
}

bool CScriptCache::load(const std::string& name, std::string* file) {
    if (const std::string* cached = resolve(name)) {
        if (file) *file = *cached;
        return false;
    }
    std::string resolved = name;
    std::string data;
    if (read_game_file(resolved, data)) {
        resolved = name + ".iet";
        if (read_game_file(resolved, data)) return true;
    }

    CParsedScript script;
    if (is_binary_script(data)) {
        // A corrupt precompiled file fails without being cached, while a text file always loads,
        // with its parser messages only logged.
        if (read_binary_script(data, script)) return true;
    } else {
        CScriptParser parser(m_cp.value_or(game_code_page()));
        parser.parse(data, script);
        // Parser messages begin with "(line): ", so the log reads as file(line): message.
        for (const std::string& e : parser.errors()) debug_log(1, "%s%s", resolved, Utf8{e});
    }
    // Runs before the script is stored, so each load runs its Lua once; after clear(), a new load
    // runs it again.
    run_lua(resolved, script);
    auto it = m_scripts.insert_or_assign(resolved, std::move(script)).first;
    if (file) *file = it->first;
    return false;
}

void CScriptCache::run_lua(const std::string& file, CParsedScript& script) {
    for (CScriptBlock& b : script.blocks) {
        if (b.name != "lua") continue;
        auto it = b.params.find("script");
        if (it == b.params.end()) continue;
        std::string error;
        if (m_lua && m_lua(file, b.line, it->second, error)) debug_log(1, "%s(%d): [Lua] %s", file, b.line, error);
        // The source is emptied whether it ran, failed or had no runner, so cached blocks keep no
        // Lua text.
        it->second.clear();
    }
}

const CParsedScript* CScriptCache::find(const std::string& file) const {
    auto it = m_scripts.find(file);
    return it == m_scripts.end() ? nullptr : &it->second;
}

const std::vector<CScriptBlock>* CScriptCache::blocks(const std::string& file) const {
    const CParsedScript* s = find(file);
    return s ? &s->blocks : nullptr;
}

const CLabelMap* CScriptCache::labels(const std::string& file) const {
    const CParsedScript* s = find(file);
    return s ? &s->labels : nullptr;
}

int32_t CScriptCache::label(const std::string& file, const std::string& label) const {
    const CParsedScript* s = find(file);
    if (!s) return -1;
    auto it = s->labels.find(label);
    return it == s->labels.end() ? -1 : it->second;
}

} // namespace corvane
