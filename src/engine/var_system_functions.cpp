// The `var` functions that ask the operating system: character encodings, the clock,
// files and the installed fonts.
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <ctime>
#include <map>
#include <vector>

#include "base/debug_log.h"
#include "base/dynamic_variables.h"
#include "fs/paths.h"
#include "engine/corvane.h"
#include "fs/pack_file.h"
#include "platform/font_lookup.h"
#include "vars/corvane_variables.h"
#include "engine/var_tag.h"
#include "vars/var_text.h"

namespace corvane {

namespace {

// The encodings of `convert_encoding`, by their script names.
const char* iconv_charset(const std::string& name) {
    if (name == "sjis") return "CP932";
    if (name == "euc") return "EUC-JP";
    if (name == "jis") return "ISO-2022-JP";
    if (name == "utf8") return "UTF-8";
    return nullptr;
}

// Checks run in this order: both names given, then a target that is known and differs from the
// source, then a known source. Each failure logs and returns without writing `name`, so the
// variable keeps its old value.
void var_convert_encoding(CCorvane& e, const CScriptBlock& b, const std::string& name) {
    const std::string& from = b.get("from");
    const std::string& to = b.get("to");
    if (from.empty() || to.empty()) {
        debug_log(1,
                  "%s(%d): [var system=\"convert_encoding\"] "
                  "変換元文字コード(from)または変換先文字コード(to)の指定がありません。",
                  e.caret().file, b.line);
        return;
    }
    const char* target = iconv_charset(to);
    if (!target || to == from) {
        debug_log(1, "%s(%d): [var system=\"convert_encoding\"] 変換先文字コード(to)に未知の文字コードが指定されています。",
                  e.caret().file, b.line);
        return;
    }
    const char* source = iconv_charset(from);
    if (!source) {
        debug_log(1, "%s(%d): [var system=\"convert_encoding\"] 変換元文字コード(from)に未知の文字コードが指定されています。",
                  e.caret().file, b.line);
        return;
    }
    e.variables().set_string(name, convert_text(source, target, b.get("source")));
}

// The direction is fixed and nothing is checked: to_utf8 reads `source` as CP932, and to_sjis
// writes CP932.
void var_to_utf8(CCorvane& e, const CScriptBlock& b, const std::string& name) {
    e.variables().set_string(name, convert_text("CP932", "UTF-8", b.get("source")));
}

void var_to_sjis(CCorvane& e, const CScriptBlock& b, const std::string& name) {
    e.variables().set_string(name, convert_text("UTF-8", "CP932", b.get("source")));
}

// Writes six entries under `name` (name.year through name.second) from the local time. std::tm
// counts years from 1900 and months from 0, hence the two additions.
void var_date(CCorvane& e, const CScriptBlock&, const std::string& name) {
    std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    CCorvaneVariables& vars = e.variables();
    vars.set_int(name + ".year", t.tm_year + 1900);
    vars.set_int(name + ".month", t.tm_mon + 1);
    vars.set_int(name + ".day", t.tm_mday);
    vars.set_int(name + ".hour", t.tm_hour);
    vars.set_int(name + ".minute", t.tm_min);
    vars.set_int(name + ".second", t.tm_sec);
}

void var_unixtime(CCorvane& e, const CScriptBlock&, const std::string& name) {
    e.variables().set_int(name, static_cast<int32_t>(std::time(nullptr)));
}

// Scripts compare against this exact text, so it names the platform they were written for.
void var_os(CCorvane& e, const CScriptBlock&, const std::string& name) { e.variables().set_string(name, "windows"); }

// With the `save` flag the name is looked up on disk in the save folder, and an empty name counts
// as missing. Otherwise the name goes through the pack file lookup. Both opens return true on
// failure, so the result is 1 when the file is found and 0 when it is not.
void var_file_exist(CCorvane& e, const CScriptBlock& b, const std::string& name) {
    const std::string& file = b.get("file");
    bool missing;
    if (var_flag(b, "save")) {
        CFile f;
        missing = file.empty() || f.open_disk(save_folder_path(e.settings().save_data_path, file));
    } else {
        CCorvanePackFile f;
        missing = f.open(file.c_str());
    }
    e.variables().set_int(name, missing ? 0 : 1);
}

void var_file_update_time(CCorvane& e, const CScriptBlock& b, const std::string& name) {
    const std::string& file = b.get("file");
    std::string path = save_folder_path(e.settings().save_data_path, file);
    CFile f;
    struct stat st;
    // An empty name, a file that does not open or a failed stat all write the `noexist`
    // parameter's text instead of a time.
    if (file.empty() || f.open_disk(path) || ::stat(path.c_str(), &st) != 0) {
        e.variables().set_string(name, b.get("noexist"));
        return;
    }
    std::tm t{};
    std::time_t when = st.st_mtime;
    localtime_r(&when, &t);
    static const std::string kDefault = "yyyy/MM/dd hh:mm:ss";
    const std::string* format = b.find("format");
    e.variables().set_string(name, format_file_time(format ? *format : kDefault, t, e.code_page()));
}

// A file that does not open gives an empty string. Otherwise the file is read in 1 MiB blocks and
// the CRC-32 is chained across them, so the file's size does not bound memory. format_crc applies
// the `zerox` and `caps` flags.
void var_file_crc(CCorvane& e, const CScriptBlock& b, const std::string& name) {
    CCorvanePackFile f;
    if (f.open(b.get("file").c_str())) {
        e.variables().set_string(name, "");
        return;
    }
    std::vector<unsigned char> block(1 << 20);
    uLong crc = crc32(0L, Z_NULL, 0);
    for (int n; (n = f.read(block.data(), unsigned(block.size()))) > 0;) crc = crc32(crc, block.data(), uInt(n));
    e.variables().set_string(name, format_crc(uint32_t(crc), var_flag(b, "zerox"), var_flag(b, "caps")));
}


// In the game's encoding; names it cannot write are left out, as a script could not
// name them.
std::vector<std::string> font_names(bool monospace, CodePage cp) {
    // With `monospace` only fixed-pitch families are kept. Names are kept as they are for UTF-8
    // games and converted for the others. The sort and unique then drop any name that appears
    // twice.
    std::vector<std::string> names;
    for (const CFontFamily& f : installed_font_families()) {
        if (monospace && !f.fixed_pitch) continue;
        if (cp == CodePage::Utf8) {
            names.push_back(f.name);
            continue;
        }
        std::string converted;
        if (convert_charset("UTF-8", iconv_name(cp), f.name, converted)) names.push_back(std::move(converted));
    }
    // Byte order of the names the script sees.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

void var_get_font(CCorvane& e, const CScriptBlock& b, const std::string& name) {
    std::vector<std::string> families;
    // Vertical-writing faces are the "@" names that Windows makes for CJK fonts.
    // fontconfig has no such faces (vertical layout is a property of the text there), so
    // asking for them gives an empty list, and the ordinary list never needs filtering.
    if (!var_flag(b, "vertical")) families = font_names(var_flag(b, "monospace"), e.code_page());
    // A vertical request still writes name.size = 0. Entries from an earlier, longer list stay
    // past that count.
    write_var_array(e.variables(), name, families);
}

} // namespace

void add_os_var_functions(CVarFunctions& table) {
    // add_if_absent keeps any function that a subsystem added under the same name before this
    // call.
    auto add = [&](const char* system, VarFunction fn) { table.add_if_absent(system, std::move(fn)); };
    add("convert_encoding", var_convert_encoding);
    add("to_utf8", var_to_utf8);
    add("to_sjis", var_to_sjis);
    add("date", var_date);
    add("unixtime", var_unixtime);
    add("os", var_os);
    add("file_exist", var_file_exist);
    add("file_update_time", var_file_update_time);
    add("file_crc", var_file_crc);
    add("get_font", var_get_font);
}

} // namespace corvane
