// What a call of the system said when it failed. The reason travels with the
// failure up to whoever tells the sysop ("Unable to write testnet/P-0-3.NET:
// No space left on device."), as errno in a std::error_code.
#pragma once

#include <string>
#include <system_error>
#include <type_traits>
#include <utility>

namespace os {

// Failures this layer finds itself, where no system call gave an errno.
enum class Failure {
    not_a_regular_file = 1,  // a folder, FIFO, device or link where a file was wanted
    replaced_meanwhile,      // the name kept naming another file than the one opened
    locked,                  // another program holds a lock on it
    // Root's refusals (os/files.h): what another account could have planted.
    untrusted_link,         // a link root does not own, or in a folder others can write
    leaves_main_directory,  // a relative path that climbs out of the main directory
    folder_not_roots,       // a file root would create in an absolute folder it does not own
    // A file of more than one name in a folder another account can write:
    // the account could have linked any file of root's there.
    hard_link,
    // Not a regular file, saying what it is instead.
    a_folder,
    a_fifo,
    a_device,
    a_socket,
};
std::error_code make_error_code(Failure failure);
// True for root's refusals above: a name that is there but was not opened,
// which no caller may take for a missing file.
bool is_refusal(const std::error_code& error);
// True for something there that is no regular file (not_a_regular_file, or
// what it is).
bool is_not_regular(const std::error_code& error);
// True for nothing there under the name: the one failure that is "missing".
bool is_missing(const std::error_code& error);

// errno as it stands, as an error code.
std::error_code last_error();

// Success, or why not.
class Status {
  public:
    Status() = default;
    Status(std::error_code error) : error_(error) {}  // NOLINT: a failure converts
    Status(Failure failure) : error_(make_error_code(failure)) {}

    explicit operator bool() const { return !error_; }
    const std::error_code& error() const { return error_; }
    // The system's words for it, as strerror gives them: "No space left on device".
    std::string reason() const { return error_.message(); }

  private:
    std::error_code error_;
};

// A value and, when the call failed, why. The value stays meaningful on a
// failure where the call says so (the bytes a read got before its error).
template <typename T>
struct Result {
    T value{};
    std::error_code error;

    explicit operator bool() const { return !error; }
    std::string reason() const { return error.message(); }
    Status status() const { return error; }
    friend bool operator==(const Result& r, const T& v) { return !r.error && r.value == v; }
};

}  // namespace os

template <>
struct std::is_error_code_enum<os::Failure> : std::true_type {};
