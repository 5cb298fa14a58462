#pragma once
// Each test runs in a fresh temporary folder that is the current directory (loose
// lookup is relative to it), with an empty pack index and no pack path.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "base/charset.h"
#include "common/fixtures.h"
#include "fs/pack_file.h"
#include "fs/pack_index.h"
#include "fs/pack_writer.h"

namespace corvane {

class CFsTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_code_page = game_code_page();
        m_key = pf3_key();
        set_game_code_page(CodePage::ShiftJis);
        clear_pack_cache();
        set_pack_path("");
    }
    void TearDown() override {
        clear_pack_cache();
        set_pack_path("");
        set_pf3_key(m_key);
        set_game_code_page(m_code_page);
    }

    static void write_file(const std::string& path, const std::string& bytes) {
        std::filesystem::path p(path);
        if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
        std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    }
    static std::string file_bytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // Files below `folder`: disk-relative path (with '/') -> content.
    static void make_folder(const std::string& folder, const std::map<std::string, std::string>& files) {
        std::filesystem::create_directories(folder);
        for (const auto& [name, bytes] : files) write_file(folder + "/" + name, bytes);
    }
    // The whole game file through the engine's lookup, or "<missing>".
    static std::string game(const std::string& name) {
        CCorvanePackFile f;
        if (f.open(name.c_str())) return "<missing>";
        std::string out(size_t(f.size()), '\0');
        if (f.read(out.data(), out.size()) != out.size()) return "<short>";
        return out;
    }
    static std::string entry_file(const std::string& name) {
        CCorvanePackFile f;
        return f.open(name.c_str()) ? "<missing>" : f.entry_file();
    }
    // A pack written by the library (for fixtures the tool cannot make, such as damaged ones).
    static void write_pack(const std::string& path, int version, const std::map<std::string, std::string>& entries) {
        std::filesystem::path p(path);
        if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
        CPackWriter w(version);
        for (const auto& [name, bytes] : entries) w.add_data(name, bytes);
        std::string error;
        ASSERT_FALSE(w.write(path, error)) << error;
    }
    // Runs corvane-pack with `args` (each quoted); its standard output and error go to
    // `output` when given. Returns the exit status.
    int tool(std::initializer_list<std::string> args, std::string* output = nullptr) {
        std::string cmd = quote(CORVANE_BIN_DIR "/corvane-pack");
        for (const auto& a : args) cmd += " " + quote(a);
        const std::string out = m_dir + "/.tool-output";
        cmd += " >" + quote(out) + " 2>&1";
        int status = std::system(cmd.c_str());
        if (output) *output = file_bytes(out);
        std::remove(out.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    static std::string quote(const std::string& s) {
        std::string q = "'";
        for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return q + "'";
    }
    static size_t registered(const std::string& pack) {
        auto it = pack_index().find(pack);
        return it == pack_index().end() ? size_t(-1) : it->second.size();
    }

    test::CTempCurrentFolder m_folder;
    std::string m_dir = m_folder.path().string();

private:
    CodePage m_code_page{};
    CPf3Key m_key{};
};

// Little-endian helpers for hand-made packs.
inline std::string le32(uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[size_t(i)] = char(v >> (8 * i));
    return s;
}
inline std::string sized(const std::string& s) { return le32(uint32_t(s.size())) + s; }
inline std::string pf0_entry(const std::string& name, uint32_t offset, uint32_t size) {
    std::string field = name;
    field.resize(260, '\0');
    return field + le32(offset) + le32(size);
}

} // namespace corvane
