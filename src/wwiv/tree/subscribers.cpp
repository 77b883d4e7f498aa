/*
 * Imitates strtoul on each line of a subscriber list with a small state machine and marks the
 * nodes it finds in a bitmap. The state of the current line stays in the parser between calls to
 * feed, so the bytes may be cut anywhere. finish closes a last line without its newline, then
 * turns the bitmap into an ascending list. Reading from disk passes each block straight to the
 * same parser and breaks off once it has stopped.
 */
#include "wwiv/tree/subscribers.h"

#include <bit>
#include <limits>

#include "os/files.h"
#include "wwiv/tree/text_lines.h"

namespace wwiv {

namespace {

constexpr std::uint16_t kHighestNode = std::numeric_limits<std::uint16_t>::max();
constexpr std::uint64_t kMax64 = std::numeric_limits<std::uint64_t>::max();

// isspace in the C locale, which strtoul skips.
bool blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool digit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

std::string subscriber_file_name(std::string_view stype) {
    return "n" + std::string(stype) + ".net";
}

void SubscriberParser::feed(std::string_view bytes) {
    for (char c : bytes) {
        if (stopped_)
            return;
        ++length_;
        if (c == '\0') {
            state_ = State::rest;  // the line is a C string: it ends here
        } else if (state_ == State::blanks && (c == '+' || c == '-')) {
            // A sign is taken just once and only before the digits: in "- 5" the blank after it
            // leads to rest, so the piece gives no number.
            negative_ = c == '-';
            state_ = State::sign;
        } else if (state_ == State::blanks && blank(c)) {
            // passed over
        } else if (state_ != State::rest && digit(c)) {
            state_ = State::digits;
            any_digit_ = true;
            const auto d = static_cast<std::uint64_t>(c - '0');
            // Tests before multiplying, as the product itself would wrap. With value_ at
            // 1844674407370955161 a final 5 still fits (2^64 - 1), while for a final 6 the limit
            // is 1844674407370955160 and overflow_ is set.
            if (value_ > (kMax64 - d) / 10)
                overflow_ = true;
            else
                value_ = value_ * 10 + d;
        } else {
            state_ = State::rest;
        }
        // The LF counts towards the length. Digits running across the 4095-byte cut become two
        // numbers, one for each piece.
        if (c == '\n' || length_ == kPieceLength)
            end_piece();
    }
}

void SubscriberParser::end_piece() {
    if (any_digit_) {
        if (overflow_) {
            // strtoul's range error escapes WWIV's reader and ends it.
            stopped_ = true;
        } else {
            // Unsigned wrap-around: "-1" gives 2^64 - 1, cut to 65535 below, but
            // "-18446744073709551615" gives 1.
            const std::uint64_t value = negative_ ? 0 - value_ : value_;
            const auto node =
                value > kHighestNode ? kHighestNode : static_cast<std::uint16_t>(value);
            // Node 130 is bit 2 of word 2. A node listed twice sets the same bit again.
            if (node > 0)
                nodes_[node / 64] |= std::uint64_t{1} << (node % 64);
        }
    }
    length_ = 0;
    state_ = State::blanks;
    negative_ = false;
    any_digit_ = false;
    overflow_ = false;
    value_ = 0;
}

std::vector<std::uint16_t> SubscriberParser::finish() {
    if (length_ > 0 && !stopped_)
        end_piece();
    std::vector<std::uint16_t> nodes;
    for (std::size_t word = 0; word < nodes_.size(); ++word) {
        // Takes the lowest set bit, then clears it with bits & (bits - 1), so nodes come out
        // ascending without a sort.
        for (std::uint64_t bits = nodes_[word]; bits != 0; bits &= bits - 1)
            nodes.push_back(static_cast<std::uint16_t>(word * 64 + std::countr_zero(bits)));
    }
    return nodes;
}

std::vector<std::uint16_t> parse_subscribers(std::string_view text) {
    SubscriberParser parser;
    parser.feed(text);
    return parser.finish();
}

Subscribers read_subscribers(std::string_view network_folder, std::string_view stype) {
    Subscribers result;
    // The length 3 is given because the set itself holds a 0 byte, at which a plain literal would
    // end.
    if (stype.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos) {
        result.status = Subscribers::Status::bad_name;
        return result;
    }
    const std::string exact = os::wwiv_prefix(network_folder) + subscriber_file_name(stype);
    result.file = os::exact_file(exact);
    if (result.file.empty()) {
        const os::Status why = os::exact_file_status(exact);
        if (why || os::is_missing(why.error())) {
            result.status = Subscribers::Status::missing;
        } else {
            result.status = Subscribers::Status::unreadable;
            result.file = os::resolve_path(exact);
            result.failure = {why.error(), false};
        }
        return result;
    }
    SubscriberParser parser;
    const LinesRead read = read_pieces(result.file, [&](std::string_view piece) {
        parser.feed(piece);
        return !parser.stopped();
    });
    if (read.status != LinesRead::Status::ok) {
        result.status = Subscribers::Status::unreadable;
        // nodes stays empty here, so a list read in part cannot pass for a whole one.
        result.failure = read.failure;
        return result;
    }
    // The last line is taken at the end, and may stop the reading too.
    result.nodes = parser.finish();
    result.stopped = parser.stopped();
    return result;
}

}  // namespace wwiv
