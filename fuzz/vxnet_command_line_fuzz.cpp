// vxnet's command line of any words (the input split at its 0 bytes): its
// reading never fails but with a usage error, whose text has no character
// that could act on a terminal (a word given is shown with its controls
// made visible); every --to of a send command reads as an addressee
// exactly when it is [#]USER@NODE with both numbers from 1 to 65535, the
// addressee written back reading as itself; a value that begins with "-"
// was written with "=" ("--title=--x"), so an option given empty with "="
// ("--title= --dry-run") takes no further word; and a send whose line holds
// -n or --dry-run before a "--" is a dry run, which writes nothing.
#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/command_line.h"
#include "cli/output.h"
#include "cli/send.h"
#include "fuzz_support.h"

namespace {

constexpr std::size_t kMostWords = 24;
constexpr unsigned long kLargestNumber = 65535;

// A number from 1 to 65535 in decimal digits alone (leading zeros too).
bool is_number_from_1(std::string_view digits) {
    if (digits.empty())
        return false;
    unsigned long value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + static_cast<unsigned long>(c - '0');
        if (value > kLargestNumber)
            return false;
    }
    return value != 0;
}

bool is_addressee(std::string_view text) {
    if (!text.empty() && text.front() == '#')
        text.remove_prefix(1);
    const std::size_t at = text.find('@');
    return at != std::string_view::npos && is_number_from_1(text.substr(0, at)) &&
           is_number_from_1(text.substr(at + 1));
}

// No C0 control but the line feed, no DEL, and no byte of 0x80..0x9F that
// is not inside a UTF-8 character (alone, it is a C1 control to a terminal);
// no C1 control encoded in UTF-8 either.
void require_terminal_safe(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        if (lead < 0x80) {
            fuzz::require(lead == '\n' || (lead >= 0x20 && lead != 0x7F),
                          "a control character in a message");
            ++at;
            continue;
        }
        std::size_t length = lead >= 0xC2 && lead < 0xE0   ? 2
                             : lead >= 0xE0 && lead < 0xF0 ? 3
                             : lead >= 0xF0 && lead < 0xF5 ? 4
                                                           : 0;
        bool valid = length != 0 && at + length <= text.size();
        for (std::size_t i = 1; valid && i < length; ++i)
            valid = (static_cast<unsigned char>(text[at + i]) & 0xC0) == 0x80;
        if (!valid) {
            fuzz::require(lead >= 0xA0, "a lone C1 control byte in a message");
            ++at;
            continue;
        }
        if (length == 2) {
            const unsigned code = (lead & 0x1Fu) << 6 | (text[at + 1] & 0x3Fu);
            fuzz::require(code > 0x9F, "a C1 control in a message");
        }
        at += length;
    }
}

// The words before the "--" that ends the options, the program's name left out.
std::vector<std::string_view> option_words(const std::vector<std::string>& words) {
    std::vector<std::string_view> options;
    for (std::size_t i = 1; i < words.size() && words[i] != "--"; ++i)
        options.emplace_back(words[i]);
    return options;
}

// A value read that begins with "-" ("-" alone, standard input, aside) came
// from a word "--option=value".
void require_written_with_equals(const std::vector<std::string_view>& options,
                                 std::string_view option, const std::string& value) {
    if (value.size() < 2 || value.front() != '-')
        return;
    const std::string written = std::string(option) + "=" + value;
    fuzz::require(std::find(options.begin(), options.end(), written) != options.end(),
                  "a value beginning with - taken from a word of its own");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ::setenv("LC_ALL", "C.UTF-8", 1);
    std::setlocale(LC_ALL, "");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> words{"vxnet"};
    for (std::size_t start = 0; start <= input.size() && words.size() <= kMostWords;) {
        const std::size_t end = std::min(input.find('\0', start), input.size());
        words.emplace_back(input.substr(start, end - start));
        start = end + 1;
    }
    std::vector<const char*> argv;
    for (const std::string& word : words)
        argv.push_back(word.c_str());
    argv.push_back(nullptr);

    const cli::ParsedCommandLine parsed =
        cli::parse_command_line(static_cast<int>(words.size()), argv.data());
    if (!parsed.line) {
        fuzz::require(parsed.exit_code == cli::kExitDone || parsed.exit_code == cli::kExitUsage,
                      "an exit code of the command line that vxnet does not have");
        if (parsed.exit_code == cli::kExitUsage)
            require_terminal_safe(parsed.err);
        return 0;
    }
    const std::vector<std::string_view> options = option_words(words);
    require_written_with_equals(options, "--bbsdir", parsed.line->bbsdir);
    require_written_with_equals(options, "--net", parsed.line->net);
    if (parsed.line->command != cli::Command::send)
        return 0;
    const cli::SendRequest& send = parsed.line->send;
    for (const auto& [option, value] :
         {std::pair<const char*, const std::string&>{"--title", send.title},
          {"--file", send.file},
          {"--sub", send.sub},
          {"--host", send.host},
          {"--to", send.to_name}})
        require_written_with_equals(options, option, value);
    for (const std::string& to : send.to)
        require_written_with_equals(options, "--to", to);
    const bool dry_run_asked =
        std::any_of(options.begin(), options.end(),
                    [](std::string_view word) { return word == "-n" || word == "--dry-run"; });
    fuzz::require(!dry_run_asked || send.dry_run, "a dry run asked for that would write");
    for (const std::string& to : parsed.line->send.to) {
        const std::optional<wwiv::Addressee> addressee = cli::parse_addressee(to);
        fuzz::require(addressee.has_value() == is_addressee(to),
                      "an addressee read otherwise than USER@NODE says");
        if (!addressee)
            continue;
        const std::string written =
            "#" + std::to_string(addressee->user) + "@" + std::to_string(addressee->node);
        const std::optional<wwiv::Addressee> again = cli::parse_addressee(written);
        fuzz::require(again && again->user == addressee->user && again->node == addressee->node,
                      "an addressee that does not read back as itself");
    }
    return 0;
}
