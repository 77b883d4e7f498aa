/*
 * Writes text to the two standard streams and decides how it may look. Output and complaints share
 * one line writer, while green and red wrap text only when the style allows colour. That style is
 * worked out at the first request and kept for the rest of the run.
 */
#include "cli/output.h"

#include <cstdio>
#include <string>

#include "os/env.h"
#include "os/process.h"

namespace cli {

namespace {

constexpr std::string_view kGreen = "\x1b[32m";
constexpr std::string_view kRed = "\x1b[31m";
constexpr std::string_view kPlain = "\x1b[0m";

Style decide_style() {
    Style decided;
    decided.utf8 = os::locale_is_utf8();
    const bool no_colour = os::get_env("NO_COLOR").has_value();
    // An unset TERM counts as "dumb", so it turns colour off too.
    const bool dumb = os::get_env("TERM").value_or("dumb") == "dumb";
    decided.colour = os::is_terminal(os::Stream::output) && !no_colour && !dumb;
    return decided;
}

std::string painted(std::string_view colour, std::string_view text) {
    if (!style().colour)
        return std::string(text);
    return std::string(colour) + std::string(text) + std::string(kPlain);
}

void write_line(std::FILE* stream, std::string_view text) {
    // Written by length, since a string_view need not end in a null byte.
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fputc('\n', stream);
}

}  // namespace

std::string exit_status_text() {
    std::string text = "Exit status:\n";
    for (const ExitStatus& s : kExitStatuses)
        text += "  " + std::to_string(s.code) + "  " + s.meaning + "\n";
    return text;
}

void complain(std::string_view text) {
    // What went before on standard output stays before it.
    std::fflush(stdout);
    std::fputs("vxnet: ", stderr);
    write_line(stderr, text);
}

void say(std::string_view text) {
    write_line(stdout, text);
}

void put(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
}

const Style& style() {
    // Built on the first call, so later changes to the environment have no effect.
    static const Style decided = decide_style();
    return decided;
}

std::string good(std::string_view text) {
    return painted(kGreen, text);
}

std::string bad(std::string_view text) {
    return painted(kRed, text);
}

}  // namespace cli
