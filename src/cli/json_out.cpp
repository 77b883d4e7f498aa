/*
 * Sends JSON to put piece by piece, indenting nested values to their depth and writing an array's
 * brackets and commas around its elements.
 */
#include "cli/json_out.h"

#include <string_view>

#include "cli/output.h"

namespace cli {

namespace {

constexpr int kJsonIndent = 2;

}  // namespace

std::string json_text(const nlohmann::ordered_json& value) {
    return value.dump(kJsonIndent, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

void put_at_depth(const nlohmann::ordered_json& value, int depth) {
    const std::string flat = json_text(value);
    const std::string indent(static_cast<std::size_t>(kJsonIndent * depth), ' ');
    std::string_view rest = flat;
    // Only lines after the first get the indent here, two spaces at depth 1; the first stands
    // where the caller has already begun the line.
    for (std::size_t end = rest.find('\n'); end != std::string_view::npos; end = rest.find('\n')) {
        put(rest.substr(0, end + 1));
        put(indent);
        rest.remove_prefix(end + 1);
    }
    put(rest);
}

void JsonList::begin_element() {
    put(any_ ? ",\n" : "[\n");
    put(std::string(kJsonIndent, ' '));
    any_ = true;
}

void JsonList::add(const nlohmann::ordered_json& element) {
    begin_element();
    put_at_depth(element, 1);
}

void JsonList::finish() {
    // With no element added the opening bracket is still unwritten, so both are written here.
    put(any_ ? "\n]\n" : "[]\n");
}

}  // namespace cli
