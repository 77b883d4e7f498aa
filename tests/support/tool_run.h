// Running the project's command-line tools as real child processes in
// temporary folders, and looking at the files they leave.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tool_run {

// A fresh folder under TMPDIR (else /tmp), removed with everything in it at
// the end.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

struct RunOptions {
    // Each with an initializer, so that designated initializers may leave any out.
    std::string cwd = {};                     // empty: a fresh folder of the run's own
    std::vector<std::string> set_env = {};    // "NAME=value"
    std::vector<std::string> unset_env = {};  // names
    bool as_unprivileged = false;             // run as "nobody" when the test runs as root
    long file_size_limit = -1;                // RLIMIT_FSIZE in bytes; SIGXFSZ ignored
    std::string stdin_path = {};              // standard input from this file; empty: /dev/null
    // Traced, to read its VmHWM as it exits (peak_memory_kb): the program's
    // own, not the test's that the fork copied.
    bool measure_peak_memory = false;
};

struct RunResult {
    int exit_code = -1;  // -1 when the child did not exit normally
    std::string out;
    std::string err;
    long peak_memory_kb = 0;  // with measure_peak_memory: the program's VmHWM
};

// Runs program with args (argv[0] is the program path).
RunResult run(const std::string& program, const std::vector<std::string>& args,
              const RunOptions& options = {});

std::vector<std::uint8_t> read_bytes(const std::string& path);
void write_bytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
void write_text(const std::string& path, const std::string& text);
// The names in a folder, sorted, without "." and "..".
std::vector<std::string> list_dir(const std::string& path);
bool is_directory(const std::string& path);
bool is_executable_file(const std::string& path);
unsigned file_mode(const std::string& path);  // permission bits

}  // namespace tool_run
