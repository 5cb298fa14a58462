// The engine's save files: the exact bytes of the global and system data, game states that
// come back whole, and hostile files that load without harm and run nothing but the tags
// their records may hold.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/wait.h>
#include <unistd.h>

#include "common/fixtures.h"
#include "display/display.h"
#include "display/layer_records.h"
#include "display/layer_set.h"
#include "display/corvane_layer.h"
#include "engine/corvane.h"
#include "engine/save_data.h"
#include "stage/picture_subsystems.h"
#include "vars/corvane_variables.h"

namespace corvane {
namespace {

std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
std::string le(uint32_t v) {
    return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}
std::string str(const std::string& s) { return le(uint32_t(s.size())) + s; }

struct CGame {
    test::CTempCurrentFolder dir;
    CDynamicVariables settings;
    std::unique_ptr<CCorvane> engine;

    explicit CGame(const std::string& script = "[s]\n", bool picture = false) {
        std::ofstream("main.iet") << script;
        std::filesystem::create_directory("save");
        settings.ini.boot = "main.iet";
        settings.game_data_path = dir.path().string();
        settings.save_data_path = (dir.path() / "save").string();
        make(picture);
    }
    void make(bool picture) {
        engine = std::make_unique<CCorvane>(settings);
        if (picture) add_picture_subsystems(*engine);
        EXPECT_FALSE(engine->boot());
    }
    CSaveData& saves() { return engine->save_data(); }
    std::string file(const char* name) { return slurp(dir.path() / "save" / name); }
};

TEST(SaveData, GlobalAndSystemFilesHaveTheirExactLayout) {
    CGame g;
    CCorvaneVariables& v = g.engine->variables();
    v.erase("");
    v.set_string("g.a", "1");
    v.set_string("g.b", "xy");
    v.set_string("s.x", "5");
    v.set_string("plain", "not global");
    g.engine->read_state().clear();
    g.engine->read_state().mark("main.iet", 2);
    g.engine->read_state().mark("main.iet", 0);
    g.saves().global_save(true);

    const std::string read_state = le(1) + str("main.iet") + le(2) + le(0) + le(2);
    const std::string globals = le(2) + str("g.a") + str("1") + str("g.b") + str("xy");
    const std::string saveg = "BOWG" + le(1000) + le(2) + le(1) + le(20) + le(2) + le(20 + uint32_t(read_state.size())) +
                              read_state + globals;
    EXPECT_EQ(g.file("saveg.dat"), saveg);
    EXPECT_EQ(g.file("system.dat"), "BOWX" + le(1000) + le(1) + le(1) + le(12) + le(1) + str("s.x") + str("5"));
    EXPECT_FALSE(v.global_changed());

    // A new engine on the same folder reads both at boot.
    g.make(false);
    EXPECT_EQ(g.engine->variables().get_string("g.b"), "xy");
    EXPECT_EQ(g.engine->variables().get_string("s.x"), "5");
    EXPECT_TRUE(g.engine->read_state().is_read("main.iet", 2));
    EXPECT_FALSE(g.engine->read_state().is_read("main.iet", 1));

    // Without a changed "g." variable and not forced, nothing is written.
    std::filesystem::remove(g.dir.path() / "save" / "saveg.dat");
    g.engine->variables().set_string("s.y", "1");
    g.saves().global_save(false);
    EXPECT_FALSE(std::filesystem::exists(g.dir.path() / "save" / "saveg.dat"));
    g.engine->variables().set_string("g.c", "1");
    g.saves().global_save(false);
    EXPECT_TRUE(std::filesystem::exists(g.dir.path() / "save" / "saveg.dat"));
}

TEST(SaveData, ForgedReadIndicesAreNotAllocated) {
    CGame g;
    // One file claims the largest index, another a negative one.
    const std::string map = le(2) + str("a.iet") + le(1) + le(0x7FFFFFF0) + str("b.iet") + le(2) + le(0xFFFFFFFF) + le(3);
    const std::string body = le(1) + le(1) + le(12) + map;
    auto block = std::make_shared<const CMemory>(body.data(), body.size());
    g.saves().read_body('G', block, 0, body.size());
    EXPECT_FALSE(g.engine->read_state().is_read("a.iet", 0x7FFFFFF0));
    EXPECT_TRUE(g.engine->read_state().is_read("b.iet", 3));
}

TEST(SaveData, AFailedWriteKeepsTheOldSaveAndIsLogged) {
    CGame g;
    g.engine->variables().set_string("slot", "first");
    ASSERT_FALSE(g.saves().save_game("slot.dat", true));
    const std::string first = g.file("slot.dat");
    g.engine->variables().set_string("slot", "second");
    test::CLogCapture log;
    g.saves().set_fault_hook([](std::string_view step) { return step == "sync"; });
    EXPECT_TRUE(g.saves().save_game("slot.dat", true));
    EXPECT_NE(log.text().find("slot.dat"), std::string::npos);
    EXPECT_EQ(g.file("slot.dat"), first);
    g.saves().set_fault_hook({});
    ASSERT_FALSE(g.saves().load("slot.dat"));
    EXPECT_EQ(g.engine->variables().get_string("slot"), "first");
}

// The process dies while it writes a save: its bytes are in the temporary file, the
// rename never comes. The save that was there before is whole and loads.
TEST(SaveData, DyingWhileWritingKeepsThePreviousSave) {
    CGame g;
    g.engine->variables().set_string("slot", "first");
    ASSERT_FALSE(g.saves().save_game("slot.dat", true));
    const std::string first = g.file("slot.dat");
    const std::filesystem::path folder = g.dir.path() / "save";
    for (const char* step : {"sync", "rename"}) {
        g.engine->variables().set_string("slot", "second");
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            g.saves().set_fault_hook([&](std::string_view s) {
                if (s != step) return false;
                // Dies as a killed process would: no destructor, no flush, no clean-up.
                // The exit code tells whether the new save's bytes were already written.
                std::error_code ec;
                for (const auto& f : std::filesystem::directory_iterator(folder, ec))
                    if (f.path().filename().string().starts_with("slot.dat.tmp") && f.file_size(ec) > 8) ::_exit(42);
                ::_exit(43);
            });
            (void)g.saves().save_game("slot.dat", true);
            ::_exit(44);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << step;
        EXPECT_EQ(WEXITSTATUS(status), 42) << step;
        EXPECT_EQ(g.file("slot.dat"), first) << step;
        ASSERT_FALSE(g.saves().load("slot.dat")) << step;
        EXPECT_EQ(g.engine->variables().get_string("slot"), "first") << step;
    }
}

// A body written by hand: fields with their ids, as the archive writes them.
CConstMemoryPtr forged(const std::function<void(CArchive&)>& fill) {
    CArchive ar;
    fill(ar);
    return ar.finish();
}

TEST(SaveData, ReplayRunsOnlyTheTagsEachRecordMayHold) {
    CGame g("[s]\n", true);
    int probes = 0;
    for (const char* name : {"probe", "callnative", "file", "jump"})
        g.engine->register_tag(name, [&probes](CCorvane&, CScriptBlock&, bool) { ++probes; });
    CScriptBlock lyc("lyc", {{"id", "pic"}, {"width", "4"}, {"height", "4"}, {"color", "ff0000"}}, 1);
    std::map<std::string, std::vector<CScriptBlock>> layers{
        {"pic", {lyc, CScriptBlock("callnative", {{"id", "pic"}}, 2), CScriptBlock("probe", 3)}},
        {"zz", {CScriptBlock("file", 4)}}};
    std::map<std::string, std::vector<CScriptBlock>> pages{{"", {CScriptBlock("jump", 5), CScriptBlock("probe", 6)}}};
    std::map<std::string, CScriptBlock> sounds{{"x", CScriptBlock("probe", 7)}};
    auto body = forged([&](CArchive& ar) {
        ar.write(26, layers);
        ar.write(24, pages);
        ar.write(53, sounds);
        ar.write(67, std::map<std::string, CScriptBlock>{{"", CScriptBlock("probe", 8)}});
        ar.write(56, std::map<int32_t, CScriptBlock>{{65, CScriptBlock("probe", {{"handler", "x"}}, 9)}});
    });
    g.saves().read_body('S', body, 0, body->size());
    EXPECT_EQ(probes, 0);
    EXPECT_NE(display_of(*g.engine).root()->find("pic"), nullptr);
    // A key handler from a save is the key's handler, whatever it was called.
    EXPECT_EQ(g.engine->reading().key_handlers.at(65).name, "push");
}

TEST(SaveData, HostileBodiesLoadWithoutHarm) {
    CGame g("*top\n[s]\n", true);
    const std::string huge = le(0x7FFFFFFF);
    std::vector<std::string> bodies = {
        "",                                                  // empty
        le(0xFFFFFFFF),                                      // a negative index count
        le(1) + le(3) + le(0x7FFFFFF0),                       // an offset far past the end
        le(1) + le(3) + le(12) + huge,                        // a nested record longer than the body
        le(1) + le(36) + le(12) + huge,                       // a list of strings with a huge count
        le(1) + le(24) + le(12) + le(0xFFFFFFFE),             // a map with a negative count
        le(1) + le(4) + le(12) + le(1) + le(0x7FFFFFFF),      // a call stack entry of huge length
    };
    // Records nested within records far deeper than any type reads.
    std::string deep = le(0);
    for (int i = 0; i < 200; ++i) deep = le(uint32_t(deep.size())) + deep, deep = le(1) + le(3) + le(12) + deep;
    bodies.push_back(deep);
    // Every prefix of a real game state.
    g.engine->variables().set_string("v", "1");
    const CMemoryPtr real = g.saves().game_state_body(true);
    const std::string whole(reinterpret_cast<const char*>(real->data()), real->size());
    for (size_t n = 0; n < whole.size(); n += 1 + n / 8) bodies.push_back(whole.substr(0, n));
    for (const std::string& b : bodies) {
        auto block = std::make_shared<const CMemory>(b.data(), b.size());
        g.saves().read_body('S', block, 0, b.size());
        g.saves().read_body('G', block, 0, b.size());
        g.saves().read_body('X', block, 0, b.size());
        EXPECT_LE(g.engine->call_stack().size(), CCorvane::kMaxCallDepth);
    }
}

TEST(SaveData, CaretInAMissingFileOrOutsideItsFileIsTheEnd) {
    CGame g("[s]\n[s]\n");
    struct Case {
        std::string file;
        int32_t index;
        int32_t expected;
    } cases[] = {{"main.iet", 1, 1}, {"main.iet", 99, 2}, {"main.iet", -5, 2}, {"gone.iet", 3, 3}};
    for (const Case& c : cases) {
        CCorvane::CCaret caret;
        caret.file = c.file;
        caret.index = c.index;
        auto body = forged([&](CArchive& ar) {
            struct CRecord : ISerializable {
                const Case& c;
                explicit CRecord(const Case& c_) : c(c_) {}
                void serialize(CArchive& a) const override {
                    a.write(3, c.file);
                    a.write(4, c.index);
                }
                void deserialize(CArchive&) override {}
            } record(c);
            ar.write(3, record);
        });
        g.saves().read_body('S', body, 0, body->size());
        EXPECT_EQ(g.engine->caret().index, c.expected) << c.file << " " << c.index;
        if (c.index != 1) {
            EXPECT_EQ(g.engine->peek_next_block(), nullptr);
        }
    }
}

} // namespace
} // namespace corvane
