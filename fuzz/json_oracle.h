// What the JSON fuzzers hold the stream reader to: nlohmann's own parse of
// the whole text (widened, as WWIV's code page 437 must be for it) as the
// judge of what is JSON, and pieces of any size (json_text::TextSource's)
// read as the whole is.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz_support.h"
#include "wwiv/tree/json_text.h"

namespace fuzz {

// The text with every byte from 0x80 up as the code point of that value.
inline std::string widened(std::string_view text) {
    std::string out;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            out += c;
        } else {
            out += static_cast<char>(0xC0 | (byte >> 6));
            out += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return out;
}

// How deep a parsed value nests (a scalar is 0, [] is 1).
inline std::size_t depth(const nlohmann::json& value) {
    std::size_t deepest = 0;
    std::vector<std::pair<const nlohmann::json*, std::size_t>> open{{&value, 0}};
    while (!open.empty()) {
        auto [at, level] = open.back();
        open.pop_back();
        if (!at->is_structured())
            continue;
        deepest = std::max(deepest, level + 1);
        for (const nlohmann::json& inner : *at)
            open.push_back({&inner, level + 1});
    }
    return deepest;
}

// A string anywhere, or a key, that holds a NUL.
inline bool holds_nul(const nlohmann::json& value) {
    const auto nul = [](const std::string& s) { return s.find('\0') != std::string::npos; };
    if (value.is_string())
        return nul(value.get_ref<const std::string&>());
    if (value.is_object()) {
        for (const auto& [key, inner] : value.items()) {
            if (nul(key) || holds_nul(inner))
                return true;
        }
    }
    if (value.is_array()) {
        for (const nlohmann::json& inner : value) {
            if (holds_nul(inner))
                return true;
        }
    }
    return false;
}

// One of the parser's own messages, not one of the reader's.
inline bool parser_message(std::string_view error) {
    return error.starts_with("parse error") || error.starts_with("number overflow");
}

// The reader's refusal of nesting, word for word (a key could hold the words).
inline bool nesting_refused(std::string_view error) {
    constexpr std::string_view kWords = "the text nests deeper than 64 levels at offset ";
    if (!error.starts_with(kWords) || error.size() == kWords.size())
        return false;
    const std::string_view offset = error.substr(kWords.size());
    return std::all_of(offset.begin(), offset.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// nlohmann's parse of the whole text, or nothing when it is not JSON; and
// whether an object had a key twice (of which the value keeps the last).
struct Judgement {
    std::optional<nlohmann::json> value;
    bool duplicate_key = false;
};
inline Judgement judged(std::string_view text) {
    Judgement judgement;
    std::vector<std::vector<std::string>> keys;
    const auto note = [&](int, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
        using event_t = nlohmann::json::parse_event_t;
        if (event == event_t::object_start) {
            keys.emplace_back();
        } else if (event == event_t::object_end) {
            keys.pop_back();
        } else if (event == event_t::key) {
            const std::string& key = parsed.get_ref<const std::string&>();
            std::vector<std::string>& seen = keys.back();
            if (std::find(seen.begin(), seen.end(), key) != seen.end())
                judgement.duplicate_key = true;
            seen.push_back(key);
        }
        return true;
    };
    nlohmann::json value = nlohmann::json::parse(widened(text), note, false);
    if (!value.is_discarded())
        judgement.value = std::move(value);
    return judgement;
}

// The verdict of a reader on text (its error, empty when it took the text)
// against the judge's: what it takes is JSON no deeper than kMaxDepth,
// without a NUL or a key twice; what the judge refuses it refuses, and a
// parse error of its own is the judge's too; each of its own refusals is
// for what the text holds (a key twice can hide the rest from the judge's
// value). The judge's value, when the reader took the text.
inline std::optional<nlohmann::json> require_judged_alike(std::string_view text,
                                                          const std::string& error) {
    const Judgement judgement = judged(text);
    if (!judgement.value) {
        require(!error.empty(), "a text that is not JSON taken");
        return std::nullopt;
    }
    require(!parser_message(error), "JSON refused as not JSON");
    const nlohmann::json& value = *judgement.value;
    const bool twice = judgement.duplicate_key;
    const bool deep = depth(value) > wwiv::json_text::kMaxDepth;
    const bool nul = holds_nul(value);
    if (error.empty()) {
        require(!deep && !nul && !twice, "a text past the limits, with a NUL or a key twice taken");
        return value;
    }
    // The reader's own refusals by their words; a line cut short (a long
    // path) may have lost them.
    if (error.ends_with("..."))
        return std::nullopt;
    require(!error.ends_with(" is given twice") || twice, "a key given twice that is not");
    require(!error.ends_with(" NUL (\\u0000)") || nul || twice, "a NUL that is not there");
    require(!nesting_refused(error) || deep || twice, "nesting refused within the limit");
    return std::nullopt;
}

// A piece size from the input, 1 to 16 bytes.
inline std::size_t piece_size(std::string_view text) {
    return text.empty() ? 1 : 1 + static_cast<unsigned char>(text.back()) % 16;
}

}  // namespace fuzz
