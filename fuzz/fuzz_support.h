// What the fuzzers share: a broken invariant is a finding, and a scratch
// folder of their own (in memory where the machine has /dev/shm).
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace fuzz {

// A finding: the message, then abort(), which libFuzzer reports with the input.
[[noreturn]] inline void broken(std::string_view what) {
    std::fprintf(stderr, "invariant broken: %.*s\n", static_cast<int>(what.size()), what.data());
    std::abort();
}

inline void require(bool holds, std::string_view what) {
    if (!holds)
        broken(what);
}

// A fresh folder, made once per process; the fuzzer works inside it. Under
// VX_FUZZ_SCRATCH when set (fuzz/run.sh removes that), else in memory where
// the machine has /dev/shm.
inline const std::filesystem::path& scratch() {
    static const std::filesystem::path dir = [] {
        const char* given = std::getenv("VX_FUZZ_SCRATCH");
        const std::string base = given != nullptr && *given != '\0'          ? given
                                 : std::filesystem::is_directory("/dev/shm") ? "/dev/shm"
                                                                             : "/tmp";
        std::string pattern = base + "/vx-fuzz-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr)
            broken("no scratch folder");
        return std::filesystem::path(pattern);
    }();
    return dir;
}

// The input as a file of the scratch folder under the name given; its path.
inline std::string scratch_file(const std::string& name, std::string_view bytes) {
    const std::string path = (scratch() / name).string();
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
}

// Removes the scratch folder when the fuzzer ends through exit().
struct ScratchRemover {
    ~ScratchRemover() {
        std::error_code ignored;
        std::filesystem::remove_all(scratch(), ignored);
    }
};

}  // namespace fuzz
