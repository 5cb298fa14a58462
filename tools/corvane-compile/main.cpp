// corvane-compile: precompiles a text script into the binary script form the engine
// loads without parsing.
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "base/ini.h"
#include "base/charset.h"
#include "fs/pack_index.h"
#include "script/binary_script.h"
#include "script/script_parser.h"

using namespace corvane;

namespace {

// Also printed on standard error for a bad command line. The exit statuses listed here are the
// values main returns.
const char kUsage[] =
    "usage: corvane-compile [options] INPUT OUTPUT\n"
    "Compiles a text script into the precompiled script form.\n"
    "\n"
    "  -c, --charset NAME   encoding of the script: sjis (default), eucjp or utf8\n"
    "                       (also 0, 1, 2 as in the engine)\n"
    "  -t, --tag-ini FILE   read the line-tag definitions from FILE\n"
    "  -g, --game DIR       look tag.ini up in the game folder DIR (loose or in root.pfs)\n"
    "      --no-tag-ini     parse as if the game had no tag.ini\n"
    "  -h, --help           show this text\n"
    "\n"
    "Without -t, -g or --no-tag-ini, tag.ini is looked up in the current folder, as the\n"
    "engine does in the game folder.\n"
    "Exit status: 0 written; 1 nothing written; 2 written, but the script has errors\n"
    "(listed on standard error as the engine would log them).\n";

// Lower-cases a copy of the name before comparing, so "SJIS" and "Utf-8" are accepted. Returns
// false and leaves cp untouched for an unknown name.
bool parse_charset(std::string name, CodePage& cp) {
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name == "0" || name == "sjis" || name == "shift_jis" || name == "shift-jis" || name == "cp932") cp = CodePage::ShiftJis;
    else if (name == "1" || name == "eucjp" || name == "euc-jp") cp = CodePage::EucJp;
    else if (name == "2" || name == "utf8" || name == "utf-8") cp = CodePage::Utf8;
    else return false;
    return true;
}

// Reads the whole file as raw bytes. It fails when the file cannot be opened or the stream reports
// a hard read error.
bool read_disk_file(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    if (in.bad()) return false;
    out = std::move(ss).str();
    return true;
}

// Prints the message with the tool's prefix and returns exit status 1, so each caller can write
// "return fail(...)".
int fail(const std::string& message) {
    std::fprintf(stderr, "corvane-compile: %s\n", message.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    CodePage cp = CodePage::ShiftJis;
    // By default the parser is built with only the code page, which per the usage text looks
    // tag.ini up in the current folder.
    enum class TagSource { Current, File, Game, None } tag_source = TagSource::Current;
    std::string tag_arg;
    std::vector<std::string> positional;

    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Consumes the next argument as the option's value. It returns false when the option is
        // the last argument.
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        if (a == "-h" || a == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == "-c" || a == "--charset") {
            std::string name;
            if (!value(name)) return fail("missing value after " + a);
            if (!parse_charset(name, cp)) return fail("unknown charset '" + name + "' (sjis, eucjp or utf8)");
        } else if (a == "-t" || a == "--tag-ini") {
            if (!value(tag_arg)) return fail("missing value after " + a);
            tag_source = TagSource::File;
        } else if (a == "-g" || a == "--game") {
            if (!value(tag_arg)) return fail("missing value after " + a);
            tag_source = TagSource::Game;
        } else if (a == "--no-tag-ini") {
            tag_source = TagSource::None;
        } else if (a.size() > 1 && a[0] == '-') {
            std::fputs(kUsage, stderr);
            return fail("unknown option " + a);
        } else {
            positional.push_back(a);
        }
    }
    // Exactly INPUT and OUTPUT are required. This is reported with status 1 and no extra message.
    if (positional.size() != 2) {
        std::fputs(kUsage, stderr);
        return 1;
    }
    const std::string& input = positional[0];
    // Absolute, so that changing to the game folder does not move them.
    std::error_code ec;
    std::string output = std::filesystem::absolute(positional[1], ec).string();
    if (ec) return fail("bad output path " + positional[1]);

    std::string data;
    if (!read_disk_file(input, data)) return fail("cannot read " + input + ": " + std::strerror(errno));

    CParsedScript script;
    std::vector<std::string> errors;
    // An input that is already precompiled is read back and written out again, with no parsing and
    // no error list.
    if (is_binary_script(data)) {
        // read_binary_script returns true on failure.
        if (read_binary_script(data, script)) return fail(input + " is a damaged precompiled script");
    } else {
        // Held in an optional because each tag source calls a different constructor.
        std::optional<CScriptParser> parser;
        switch (tag_source) {
        case TagSource::Current:
            parser.emplace(cp);
            break;
        case TagSource::None:
            parser.emplace(cp, std::nullopt);
            break;
        case TagSource::File: {
            std::string text;
            if (!read_disk_file(tag_arg, text)) return fail("cannot read " + tag_arg + ": " + std::strerror(errno));
            CIni ini;
            // A tag file named with -t is parsed in the script's own code page.
            ini.parse(text.c_str(), cp);
            parser.emplace(cp, std::move(ini));
            break;
        }
        case TagSource::Game: {
            // The folder is entered only while the parser is built, so the default lookup finds
            // the game's tag.ini. The pack path is made absolute first so that it stays valid
            // after returning. The output path was made absolute earlier for the same reason.
            std::string cwd = std::filesystem::current_path(ec).string();
            if (chdir(tag_arg.c_str()) != 0) return fail("cannot enter " + tag_arg + ": " + std::strerror(errno));
            if (std::filesystem::exists("root.pfs", ec))
                set_pack_path(std::filesystem::absolute("root.pfs", ec).string());
            parser.emplace(cp);
            if (!cwd.empty() && chdir(cwd.c_str()) != 0) return fail("cannot return to " + cwd);
            break;
        }
        }
        // Parse errors do not stop the tool; the script is written anyway.
        parser->parse(data, script);
        errors = parser->errors();
    }

    // Each error string follows the input name directly, so it must carry its own separator.
    for (const std::string& e : errors) std::fprintf(stderr, "%s%s\n", input.c_str(), e.c_str());

    std::string bytes = write_binary_script(script);
    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    if (!out) return fail("cannot write " + output + ": " + std::strerror(errno));
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    // A failed close means the file may be incomplete, so it is removed before reporting.
    if (!out) {
        std::filesystem::remove(output, ec);
        return fail("cannot write " + output);
    }
    // Status 2 means the file was written but the parser reported errors.
    return errors.empty() ? 0 : 2;
}
