/*
 * Runs a child program through posix_spawn with its stdout and stderr sent to two files in the
 * temporary folder, waits for it, then reads both files into a ProcessResult and deletes them.
 * read_file and write_file move whole files as raw bytes, and TempDir gives a test a folder of its
 * own that is removed, with everything in it, when the object goes out of scope.
 */
#pragma once
// Runs a program for a test and captures what it prints.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace corvane::test {

// exit_code stays -1 when the spawn itself fails; out and err then hold whatever the two files
// contain.
struct ProcessResult {
    int exit_code = -1;
    std::string out;
    std::string err;
};

inline std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void write_file(const std::filesystem::path& p, const std::string& data) {
    std::ofstream out(p, std::ios::binary);
    out << data;
}

// Runs argv[0] with the arguments, in `cwd` when given; stdout and stderr are captured.
inline ProcessResult run_process(const std::vector<std::string>& args, const std::string& cwd = "") {
    namespace fs = std::filesystem;
    fs::path tmp = fs::temp_directory_path();
    // The capture file names carry this process's id, so tests in different processes write to
    // different files.
    std::string out_path = (tmp / ("corvane-out-" + std::to_string(getpid()))).string();
    std::string err_path = out_path + ".err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The file actions run in the child before the program starts, so descriptors 1 and 2 point at
    // the truncated capture files.
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ProcessResult r;
    pid_t pid;
    // argv[0] is taken as a path as given: posix_spawn, unlike posix_spawnp, does no PATH search.
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        // A program killed by a signal reports 128 plus the signal number, so signal 9 gives 137.
        r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    // The files are read only after waitpid, when the child has finished writing them.
    r.out = read_file(out_path);
    r.err = read_file(err_path);
    fs::remove(out_path);
    fs::remove(err_path);
    return r;
}

// A fresh empty folder under the system's temporary folder, removed by the destructor.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "corvane-test-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place and returns null on failure, which leaves the path
        // empty.
        char* p = mkdtemp(pattern.data());
        m_path = p ? p : "";
    }
    ~TempDir() {
        std::error_code ec;
        // The error_code overload reports failure instead of throwing, so the destructor never
        // throws, even for an empty path.
        std::filesystem::remove_all(m_path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

} // namespace corvane::test
