// Pack indexes: pf0 to pf3 (a pf3 index is scrambled with the build's key first, so the
// fuzzer can write it plainly), packs carried by executables (MZ and ELF headers come
// with the input), patch volumes and sub-packs. The first byte chooses the arrangement;
// every entry that loads must lie inside its disk file, and reading it through the file
// layer must stay inside the entry.
#include "fuzz_common.h"

#include <fstream>
#include <map>
#include <unistd.h>

#include "fs/pack_file.h"
#include "fs/pack_index.h"

using namespace corvane;

namespace {

const char* const kFiles[] = {"main.pfs", "main.pfs.000", "sub.pfs"};

// The files live in a folder of their own, the current directory of the run, which goes
// when the run ends.
void enter_folder() {
    static char folder[] = "/tmp/corvane-fuzz-pack-XXXXXX";
    static const bool done = [] {
        if (!mkdtemp(folder) || chdir(folder) != 0) fuzz::broken("no temporary folder");
        std::atexit([] {
            for (const char* f : kFiles) unlink(f);
            if (chdir("/") == 0) rmdir(folder);
        });
        return true;
    }();
    (void)done;
}

void write(const std::string& name, std::string_view bytes) {
    std::ofstream(name, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
}

// Reads a whole entry and moves about in it; nothing may come from outside it.
void read_entry(const std::string& name) {
    CCorvanePackFile f;
    if (f.open(name.c_str())) return;
    const int64_t size = f.size();
    fuzz::check(size >= 0, "an entry of negative size");
    char buffer[256];
    int64_t total = 0;
    for (uint64_t n; (n = f.read(buffer, sizeof buffer)) > 0;) total += int64_t(n);
    fuzz::check(total == size, "an entry read to another length than its size");
    for (int64_t at : {int64_t(0), size / 2, size, size + 1, int64_t(-1)}) {
        if (f.seek(at, 0) == 0) {
            const uint64_t n = f.read(buffer, sizeof buffer);
            fuzz::check(int64_t(n) <= std::max<int64_t>(0, size - at), "a read past the entry's end");
        }
    }
    (void)f.seek(-1, 2);   // refused or not, the position must stay inside
    (void)f.seek(-size - 1, 1);
    fuzz::check(f.tell() >= -1 && f.tell() <= size, "a position outside the entry");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    enter_folder();
    clear_pack_cache();
    set_pack_path("");
    for (const char* old : kFiles) unlink(old);

    const int mode = data[0] & 3;
    std::string bytes(reinterpret_cast<const char*>(data + 3), size - 3);
    std::map<std::string, size_t> disk;  // file -> size
    if (mode == 3 && bytes.size() >= 7 && bytes.compare(0, 3, "pf3") == 0)
        scramble_pf3(reinterpret_cast<uint8_t*>(bytes.data()) + 7, bytes.size() - 7, pf3_key());

    if (mode == 1) {
        const size_t split = std::min(bytes.size(), size_t(data[1]) << 8 | data[2]);
        write("main.pfs", std::string_view(bytes).substr(0, split));
        write("main.pfs.000", std::string_view(bytes).substr(split));
        disk["main.pfs"] = split;
        disk["main.pfs.000"] = bytes.size() - split;
        set_pack_path("main.pfs");
        (void)CPackFile().load_pack("main.pfs");  // damaged or not, look-ups must hold
    } else if (mode == 2) {
        write("sub.pfs", bytes);
        disk["sub.pfs"] = bytes.size();
    } else {
        write("main.pfs", bytes);
        disk["main.pfs"] = bytes.size();
        set_pack_path("main.pfs");
        (void)CPackFile().load_index("main.pfs", true);  // no search for a thousand volumes
    }
    // A sub-pack is loaded by the look-up itself.
    read_entry(mode == 2 ? "sub\\a" : "a");

    std::vector<std::string> names;
    for (const auto& [pack, entries] : pack_index()) {
        for (const auto& [name, header] : entries) {
            const auto it = disk.find(header.file);
            fuzz::check(it != disk.end(), "an entry in a file that is no pack");
            fuzz::check(header.offset >= 0 && header.size >= 0 &&
                            uint64_t(header.offset) + uint64_t(header.size) <= it->second,
                        "an entry outside its file");
            if (names.size() < 32) names.push_back(pack == "sub.pfs" ? "sub\\" + name : name);
        }
    }
    for (const std::string& name : names) read_entry(name);
    // A second look at every name sees the same index.
    for (const std::string& name : names) {
        CCorvanePackFile f;
        // (A "/" is taken for a separator, and a zero byte ends the name.)
        if (name.find_first_of(std::string("/\0", 2)) != std::string::npos) continue;
        fuzz::check(!f.open(name.c_str()), "a listed entry does not open");
    }
    return 0;
}
