// data/subs.json, WWIV 5's list of message areas (subs), and the networks
// each one is carried on: who hosts it there and under which subtype.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "wwiv/tree/json_text.h"

namespace wwiv {

// WWIV 5 opens the file under this name only, in its data directory.
inline constexpr const char* kSubsJsonName = "subs.json";

// One entry of a sub's "nets": the sub as one network carries it.
struct SubNet {
    std::string stype;         // as stored; an FTN network's echo tag can be longer than a subtype
    std::uint32_t flags = 0;   // 1: subscribers may add and drop it; 2: listed in subs.lst
    std::int16_t net_num = 0;  // the network's number, its place in the network list
    std::uint16_t host = 0;    // the node that hosts it there; 0 is this node
    std::int16_t category = 0;

    bool hosted_here() const { return host == 0; }
};

struct Sub {
    std::string name;      // as stored
    std::string filename;  // the message base's name, as stored
    std::vector<SubNet> nets;
};

// What a reading hands over, sub by sub as it reads the file, so that memory
// stays small whatever its size.
struct SubsVisitor {
    // Which entries of a sub's "nets" it keeps; every one when empty.
    std::function<bool(const SubNet&)> keep_net;
    // Each sub as it is read, whole and in file order, with the entries
    // kept; false stops the reading there, and the rest of the file is then
    // not looked at (nor found wrong).
    std::function<bool(Sub&)> each;
};

// The subs in file order, or one line saying what is wrong (the caller names
// the file).
struct SubsJsonResult {
    std::optional<std::vector<Sub>> value;
    std::string error;
    bool ok() const { return value.has_value(); }
};

// The text of subs.json: an object whose "subs" is an array of objects, each
// with the strings "name" and "filename" and, optionally, the array "nets" of
// objects holding the string "stype" and the whole numbers "net_num" and
// "host", and optionally "flags" and "category" (0 when absent, as WWIV takes
// them). WWIV keeps net_num and category in 16 bits and may write them
// signed, so each may be -32768..65535 and keeps its 16 bits; flags likewise
// in 32 bits. A host is a node, 0..65535. What is wrong in a sub's "nets"
// names the sub. Other keys ("read_acs", "conf", "version", ...) are left
// alone.
SubsJsonResult parse_subs_json(std::string_view text);

// The same text read through the visitor: the empty string, or what is
// wrong. A sub is handed over once it is whole and right, but the text may
// still be found wrong past it: a caller that acts on what it was handed
// waits for the end.
std::string read_subs_json(std::string_view text, const SubsVisitor& visitor);
// And from any source, a piece at a time.
std::string read_subs_json(json_text::Source& source, const SubsVisitor& visitor);

// data/subs.json loaded. A missing file is no subs: WWIV 5 writes one when
// it sets a tree up, and only a tree from before it lacks one (WWIV would
// read its subs.dat and subs.xtr instead). One that is there but cannot be
// used is named, as it was found on disk, with one line saying what is wrong.
struct SubsLoad {
    std::vector<Sub> subs;
    bool found = false;   // a regular file of exactly that name is there
    std::string file;     // as found on disk, when found
    std::string problem;  // empty, or what makes the file unusable
    bool ok() const { return problem.empty(); }
};

// From the data directory as stored ("data", "C:\WWIV\DATA\", ...); any
// size WWIV reads. Every sub is kept, so memory grows with the file.
SubsLoad load_subs(std::string_view data_directory);

// The file read as a stream through the visitor; subs is left empty.
SubsLoad read_subs(std::string_view data_directory, const SubsVisitor& visitor);

// The file read twice through one opening: once to check all of it, then
// through the visitor, so that nothing is handed over from a file that
// cannot be used (unless it is rewritten between the two, which the second
// reading then tells).
SubsLoad read_checked_subs(std::string_view data_directory, const SubsVisitor& visitor);

// What a post to `stype` needs of the file, in memory of a few subs whatever
// its size: the subs carrying it (letter case ignored), each with only those
// entries, and only the first two subs on each network, so that find_sub,
// find_subs (up to two) and carried_elsewhere give for that subtype on every
// network a network list can number (0 to kMaxNetworks - 1) what they give on
// the whole list. The whole file is read,
// since WWIV's network2 reads no sub at all from a file it cannot read and would file no post. With
// stop_on_network, for a look-up that is told again once sent, the reading
// stops at the sub carried there.
SubsLoad load_subs_carrying(std::string_view data_directory, std::string_view stype,
                            std::optional<int> stop_on_network = std::nullopt);

// A sub as one network carries it. The pointers point into the list the
// sub was found in, which must outlive them.
struct CarriedSub {
    const Sub* sub = nullptr;
    const SubNet* net = nullptr;
};

// The subs carried on network `network`, in file order, each with its entry
// for that network (a sub listed twice on it comes twice).
std::vector<CarriedSub> subs_on_network(const std::vector<Sub>& subs, int network);

// The first sub carried on `network` under `stype`, letter case ignored as
// WWIV's network2 ignores it when it files a post.
std::optional<CarriedSub> find_sub(const std::vector<Sub>& subs, int network,
                                   std::string_view stype);

// Every sub carried on `network` under `stype`, letter case ignored, in file
// order, each once: more than one is a subtype that names no one sub.
std::vector<CarriedSub> find_subs(const std::vector<Sub>& subs, int network,
                                  std::string_view stype);

// What a sysop may type as a subtype in WWIV's sub editor: 1 to 7
// characters, letters and digits, or digits only for a numeric subtype.
inline constexpr std::size_t kMaxSubtypeLength = 7;
enum class SubtypeKind { alphanumeric, numeric };
bool valid_subtype(std::string_view stype, SubtypeKind kind);

}  // namespace wwiv
