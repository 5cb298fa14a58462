// corvane-pack: builds, lists and extracts the pack archives of Corvane games.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/charset.h"
#include "fs/pack_file.h"
#include "fs/pack_index.h"
#include "fs/pack_writer.h"

using namespace corvane;
namespace fs = std::filesystem;

namespace {

// The exit statuses listed here come from fail (1) and usage_error (2).
const char kUsage[] =
    "Usage: corvane-pack COMMAND [OPTIONS] ARGUMENTS\n"
    "\n"
    "Commands:\n"
    "  build FOLDER PACK            pack every file below FOLDER into PACK\n"
    "  volume FOLDER PACK           write FOLDER as a patch volume of PACK (PACK.000 ... PACK.999);\n"
    "                               later volumes win over earlier ones and over PACK\n"
    "  append FOLDER EXE OUTPUT     write OUTPUT: a copy of the executable EXE (ELF or MZ)\n"
    "                               with FOLDER packed onto its end\n"
    "  list PACK                    list the entries of PACK and its volumes:\n"
    "                               name, size and the file that holds the bytes, tab-separated\n"
    "  extract PACK [ENTRY...]      write the named entries (all when none is named) as files\n"
    "  help                         show this text\n"
    "\n"
    "Entry names are the file paths relative to FOLDER with '\\' between the parts.\n"
    "\n"
    "Options:\n"
    "  -f, --format pf0|pf1|pf2|pf3  pack version to write (default pf2; pf3 scrambles the index)\n"
    "  -e, --encoding ENC       encoding of entry names in the pack: keep (default: the bytes\n"
    "                           as they are), sjis, eucjp or utf8. build/volume/append convert\n"
    "                           the UTF-8 file names to it; list/extract convert back to UTF-8\n"
    "  -n, --number N           volume: the volume number, 0-999 (default: one above the\n"
    "                           highest present)\n"
    "      --mz-trailer         append to an MZ executable: record the pack's position in the\n"
    "                           last 4 bytes instead of at offset 0x1C (which is set to 0)\n"
    "      --no-volumes         list/extract: read PACK alone, without its patch volumes\n"
    "  -o, --output DIR         extract: the folder to write to (default: the current one)\n"
    "      --key HEX            the pf3 key, 40 hexadecimal digits (default: this build's key)\n"
    "  -h, --help               show this text\n"
    "\n"
    "Exit status: 0 on success, 1 when the work failed, 2 for a bad command line.\n";

// Defaults: version 2 writes pf2, an empty encoding keeps names as raw bytes, and number -1 lets
// cmd_volume pick the next free volume. An empty key leaves the build's own pf3 key in place.
struct COptions {
    std::string command;
    std::vector<std::string> args;
    int version = 2;
    std::optional<CodePage> encoding;
    int number = -1;
    bool mz_trailer = false;
    bool no_volumes = false;
    std::string output = ".";
    std::optional<CPf3Key> key;
    bool help = false;
};

// Work failures return exit status 1.
int fail(const std::string& message) {
    std::fprintf(stderr, "corvane-pack: %s\n", message.c_str());
    return 1;
}

// Command-line mistakes return exit status 2 and point the user to --help.
int usage_error(const std::string& message) {
    std::fprintf(stderr, "corvane-pack: %s\nTry 'corvane-pack --help'.\n", message.c_str());
    return 2;
}

// Uses the inverted convention: it returns true for an unknown name. "keep" clears the encoding so
// names stay as raw bytes.
bool parse_encoding(const std::string& s, std::optional<CodePage>& out) {
    if (s == "keep") out.reset();
    else if (s == "sjis" || s == "shift_jis" || s == "cp932") out = CodePage::ShiftJis;
    else if (s == "eucjp" || s == "euc-jp") out = CodePage::EucJp;
    else if (s == "utf8" || s == "utf-8") out = CodePage::Utf8;
    else return true;
    return false;
}

// Parses the command line; returns an exit status, or -1 to go on.
int parse(int argc, char** argv, COptions& o) {
    // After "--", every argument is positional, even one that starts with '-'.
    bool options_done = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Options and positionals may be mixed. The first positional is the command and the rest
        // become its arguments. A lone "-" counts as an argument.
        if (options_done || a.size() < 2 || a[0] != '-') {
            if (o.command.empty()) o.command = a;
            else o.args.push_back(a);
            continue;
        }
        if (a == "--") {
            options_done = true;
            continue;
        }
        std::string value;
        bool has_value = false;
        // Only long options accept an inline value, as in "--format=pf3". A short option always
        // takes its value from the next argument.
        if (a.rfind("--", 0) == 0) {
            size_t eq = a.find('=');
            if (eq != std::string::npos) {
                value = a.substr(eq + 1);
                a.resize(eq);
                has_value = true;
            }
        }
        // Returns true when no value is available. An inline "=value" takes precedence over the
        // next argument.
        auto take = [&](std::string& out) -> bool {
            if (has_value) {
                out = value;
                return false;
            }
            if (i + 1 >= argc) return true;
            out = argv[++i];
            return false;
        };
        std::string v;
        if (a == "-h" || a == "--help") {
            o.help = true;
        } else if (a == "-f" || a == "--format") {
            if (take(v)) return usage_error("option " + a + " needs a value");
            // Accepts exactly "pf0" to "pf3". The digit becomes the version, so "pf3" gives 3.
            if (v.size() != 3 || v.compare(0, 2, "pf") != 0 || v[2] < '0' || v[2] > '3')
                return usage_error("unknown format '" + v + "' (use pf0, pf1, pf2 or pf3)");
            o.version = v[2] - '0';
        } else if (a == "-e" || a == "--encoding") {
            if (take(v)) return usage_error("option " + a + " needs a value");
            if (parse_encoding(v, o.encoding))
                return usage_error("unknown encoding '" + v + "' (use keep, sjis, eucjp or utf8)");
        } else if (a == "-n" || a == "--number") {
            if (take(v)) return usage_error("option " + a + " needs a value");
            char* end = nullptr;
            errno = 0;
            // Rejects an empty value, trailing characters ("5x"), a range error reported through
            // errno, and anything outside 0 to 999.
            long n = std::strtol(v.c_str(), &end, 10);
            if (v.empty() || *end || errno || n < 0 || n > 999)
                return usage_error("volume number must be 0 to 999, not '" + v + "'");
            o.number = static_cast<int>(n);
        } else if (a == "--mz-trailer") {
            o.mz_trailer = true;
        } else if (a == "--no-volumes") {
            o.no_volumes = true;
        } else if (a == "-o" || a == "--output") {
            if (take(o.output)) return usage_error("option " + a + " needs a value");
        } else if (a == "--key") {
            if (take(v)) return usage_error("option --key needs a value");
            CPf3Key key;
            // decode_pf3_key returns true when the text is not a valid key.
            if (decode_pf3_key(v, key)) return usage_error("--key needs exactly 40 hexadecimal digits");
            o.key = key;
        } else {
            return usage_error("unknown option " + a);
        }
        // Flag options are checked only after they have been applied. For example, "--help=x"
        // fails with status 2 even though it already set help.
        if (has_value && (a == "-h" || a == "--help" || a == "--mz-trailer" || a == "--no-volumes"))
            return usage_error("option " + a + " takes no value");
    }
    return -1;
}

// Returns true when the argument count is out of range, leaving the usage-error status in status
// for the caller to return.
bool need_args(const COptions& o, size_t min, size_t max, int& status) {
    if (o.args.size() < min || o.args.size() > max) {
        status = usage_error("wrong number of arguments for '" + o.command + "'");
        return true;
    }
    return false;
}

// The output files, and the same names with ".part", are excluded from the folder scan. A pack
// written inside FOLDER is therefore never packed into itself.
bool fill_writer(const COptions& o, const std::string& folder, const std::vector<std::string>& outputs,
                 CPackWriter& w, std::string& error) {
    if (o.key) w.set_key(*o.key);
    std::vector<std::string> skip;
    for (const auto& out : outputs) {
        skip.push_back(out);
        skip.push_back(out + ".part");
    }
    return w.add_folder(folder, o.encoding, error, skip);
}

int cmd_build(const COptions& o) {
    int status;
    if (need_args(o, 2, 2, status)) return status;
    CPackWriter w(o.version);
    std::string error;
    if (fill_writer(o, o.args[0], {o.args[1]}, w, error) || w.write(o.args[1], error)) return fail(error);
    std::printf("%s: %zu entries, pf%d\n", o.args[1].c_str(), w.entry_count(), o.version);
    return 0;
}

int cmd_volume(const COptions& o) {
    int status;
    if (need_args(o, 2, 2, status)) return status;
    const std::string& pack = o.args[1];
    int number = o.number;
    // Scans downward from 999 and takes one above the highest volume found, so gaps are never
    // filled. With .000 and .002 present this picks .003; with none present it picks .000.
    if (number < 0) {
        number = 0;
        std::error_code ec;
        char name[16];
        for (int n = 999; n >= 0; --n) {
            std::snprintf(name, sizeof name, ".%03d", n);
            if (fs::exists(pack + name, ec)) {
                if (n == 999) return fail("every volume number of " + pack + " is taken (.999 exists)");
                number = n + 1;
                break;
            }
        }
    }
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".%03d", number);
    const std::string path = pack + suffix;
    CPackWriter w(o.version);
    std::string error;
    // Both the base pack and the new volume are excluded in case either lies inside the folder.
    if (fill_writer(o, o.args[0], {pack, path}, w, error) || w.write(path, error)) return fail(error);
    std::printf("%s: %zu entries, pf%d\n", path.c_str(), w.entry_count(), o.version);
    return 0;
}

int cmd_append(const COptions& o) {
    int status;
    if (need_args(o, 3, 3, status)) return status;
    CPackWriter w(o.version);
    std::string error;
    // Both the source executable and the output are excluded from the packed folder.
    if (fill_writer(o, o.args[0], {o.args[1], o.args[2]}, w, error) ||
        w.write_appended(o.args[1], o.args[2], o.mz_trailer, error))
        return fail(error);
    std::printf("%s: %zu entries, pf%d, appended to %s\n", o.args[2].c_str(), w.entry_count(), o.version,
                o.args[1].c_str());
    return 0;
}

// The entries of the pack named on the command line (its volumes merged unless
// --no-volumes). True on failure; a partly readable index lists what was read.
bool load_entries(const COptions& o, CPackFile::CEntryList& out, std::string& error) {
    // The key is set before any index is read, so a pf3 index is decoded with it.
    if (o.key) set_pf3_key(*o.key);
    const std::string& pack = o.args[0];
    // The pack path is a disk path taken as it is, so the name is never converted.
    set_pack_path(pack);
    CPackFile f;
    // With --no-volumes the index is first loaded with the second argument true, and a failure
    // there counts even if listing succeeds.
    bool failed = o.no_volumes ? f.load_index(pack, true) : false;
    // The list_entries call comes before "|| failed" so it always runs and fills out, even after a
    // failed load.
    failed = f.list_entries(pack, out) || failed;
    if (failed) {
        std::error_code ec;
        // Separates a missing or non-regular file from a damaged index. The count of readable
        // entries is added only when some were read.
        if (!fs::is_regular_file(pack, ec)) error = "cannot open " + pack;
        else error = pack + " is not a pack, or its index is damaged" +
                     (out.empty() ? std::string() : " (" + std::to_string(out.size()) + " entries readable)");
    }
    return failed;
}

// Returns true on failure. Without an encoding, or with UTF-8, the name is copied unchanged;
// otherwise it is converted to UTF-8.
bool to_display(const COptions& o, const std::string& name, std::string& out) {
    if (!o.encoding || *o.encoding == CodePage::Utf8) {
        out = name;
        return false;
    }
    return !convert_charset(iconv_name(*o.encoding), "UTF-8", name, out);
}

int cmd_list(const COptions& o) {
    int status;
    if (need_args(o, 1, 1, status)) return status;
    CPackFile::CEntryList entries;
    std::string error;
    bool failed = load_entries(o, entries, error);
    std::string shown;
    for (const auto& [name, h] : entries) {
        // Listing never stops on a bad name: when strict conversion fails, to_utf8 gives a
        // fallback form.
        if (to_display(o, name, shown)) shown = to_utf8(*o.encoding, name);
        std::printf("%s\t%lld\t%s\n", shown.c_str(), static_cast<long long>(h.size), h.file.c_str());
    }
    // Whatever was readable has already been printed before a failure exits with status 1.
    return failed ? fail(error) : 0;
}

// The relative disk path of an entry; refuses names that would leave the output folder.
bool entry_path(const COptions& o, const std::string& name, fs::path& out, std::string& error) {
    std::string utf8;
    if (to_display(o, name, utf8)) {
        error = "entry name is not valid in the given encoding: " + name;
        return true;
    }
    out.clear();
    size_t start = 0;
    for (;;) {
        // Both '\\' and '/' split the name, so either separator inside an entry name makes a
        // folder level.
        size_t end = utf8.find_first_of("\\/", start);
        std::string part = utf8.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // Empty, "." and ".." parts are refused. For example, "a\\..\\b" stops at "..", a leading
        // separator ("\\a") gives an empty first part, and a trailing one ("a\\") gives an empty
        // last part.
        if (part.empty() || part == "." || part == "..") {
            error = "refusing to extract an entry whose name is not a plain relative path: " + utf8;
            return true;
        }
        out /= part;
        if (end == std::string::npos) return false;
        start = end + 1;
    }
}

bool extract_one(const COptions& o, const std::string& name, const CPackFile::CHeader& h, std::string& error) {
    fs::path rel;
    if (entry_path(o, name, rel, error)) return true;
    const fs::path dest = fs::path(o.output) / rel;
    std::error_code ec;
    // Creates every missing folder above the destination file.
    fs::create_directories(dest.parent_path(), ec);
    if (ec) {
        error = "cannot create " + dest.parent_path().string() + ": " + ec.message();
        return true;
    }
    CPackFile in;
    // open_entry returns true on failure.
    if (in.open_entry(h, name)) {
        error = "cannot open " + h.file + " for entry " + rel.string();
        return true;
    }
    std::FILE* out = std::fopen(dest.c_str(), "wb");
    if (!out) {
        error = "cannot write " + dest.string() + ": " + std::strerror(errno);
        return true;
    }
    // Copies the entry in 64 KiB pieces.
    std::vector<char> buf(1 << 16);
    int64_t total = 0;
    bool bad = false;
    for (;;) {
        const uint64_t n = in.read(buf.data(), buf.size());
        if (n == 0) break;
        total += int64_t(n);
        // A failed write does not stop the loop. Reading continues so total still measures the
        // whole entry.
        bad = bad || std::fwrite(buf.data(), 1, size_t(n), out) != size_t(n);
    }
    // fclose runs even after a write error, and its own failure also counts as a write error.
    bad = std::fclose(out) != 0 || bad;
    if (bad) {
        error = "write error on " + dest.string();
        return true;
    }
    // A short read means the file holding the entry ended before its recorded size.
    if (total != h.size) {
        error = h.file + " ends inside entry " + rel.string();
        return true;
    }
    return false;
}

int cmd_extract(const COptions& o) {
    int status;
    // One or more arguments: the pack, then any number of entry names.
    if (need_args(o, 1, SIZE_MAX, status)) return status;
    CPackFile::CEntryList entries;
    std::string error;
    if (load_entries(o, entries, error)) return fail(error);
    std::vector<const std::pair<std::string, CPackFile::CHeader>*> chosen;
    if (o.args.size() == 1) {
        for (const auto& e : entries) chosen.push_back(&e);
    } else {
        for (size_t i = 1; i < o.args.size(); ++i) {
            std::string want = o.args[i];
            // A requested name is given in UTF-8, so it is converted into the pack's encoding
            // before matching.
            if (o.encoding && *o.encoding != CodePage::Utf8) {
                std::string converted;
                if (!convert_charset("UTF-8", iconv_name(*o.encoding), want, converted))
                    return fail("entry name cannot be written in the given encoding: " + want);
                want = std::move(converted);
            }
            // Lets the user type '/' where stored names use '\\'.
            for (char& c : want)
                if (c == '/') c = '\\';
            const std::pair<std::string, CPackFile::CHeader>* found = nullptr;
            // The whole list is scanned, so if a name occurs twice, the last match is used.
            for (const auto& e : entries)
                if (e.first == want) found = &e;
            // Every requested name is resolved before anything is written, so one unknown name
            // extracts nothing.
            if (!found) return fail("no entry " + o.args[i] + " in " + o.args[0]);
            chosen.push_back(found);
        }
    }
    // Stops at the first failure. Entries written before it stay on disk.
    for (const auto* e : chosen)
        if (extract_one(o, e->first, e->second, error)) return fail(error);
    std::printf("%zu entries extracted to %s\n", chosen.size(), o.output.c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    COptions o;
    int status = parse(argc, argv, o);
    // A non-negative status is an exit code from parsing.
    if (status >= 0) return status;
    // Help takes precedence over any command, even an unknown one.
    if (o.help || o.command == "help") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (o.command.empty()) return usage_error("no command given");
    if (o.command == "build") return cmd_build(o);
    if (o.command == "volume") return cmd_volume(o);
    if (o.command == "append") return cmd_append(o);
    if (o.command == "list") return cmd_list(o);
    if (o.command == "extract") return cmd_extract(o);
    return usage_error("unknown command '" + o.command + "'");
}
