// vxnet's JSON on standard output: laid out as nlohmann lays out a whole
// document (two spaces an indent), but written as it goes, so that a long
// list is never held whole.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace cli {

// The value laid out on its own; bytes that are not UTF-8 (paths from the
// disk) are replaced, so that they cannot stop the output.
std::string json_text(const nlohmann::ordered_json& value);

// Writes a value laid out as it is when it stands at that depth of a larger
// document, line by line.
void put_at_depth(const nlohmann::ordered_json& value, int depth);

// An array at the top, element by element, byte for byte as one dump of the
// whole array would be, with a line break after it.
class JsonList {
  public:
    void add(const nlohmann::ordered_json& element);
    // The separator and indent ahead of the next element, for one written
    // piece by piece instead.
    void begin_element();
    void finish();
    bool started() const { return any_; }

  private:
    bool any_ = false;
};

}  // namespace cli
