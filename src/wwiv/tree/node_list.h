// bbsdata.net, the node list WWIV's network software compiles into each
// WWIVnet network's folder. Mail to a node that is not in it is lost (it goes
// to dead.net).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace wwiv {

// One 68-byte record, little-endian: sysnum u16, phone char[13], name
// char[40], group u8, speed u16, other u16, forsys u16, numhops i16, then a
// 4-byte union (routing factor, cost or scratch value).
inline constexpr std::size_t kNodeRecordSize = 68;
inline constexpr std::size_t kNodePhoneSize = 13;
inline constexpr std::size_t kNodeNameSize = 40;

// The forsys WWIV gives a node it has no route to.
inline constexpr std::uint16_t kNoRoute = 0xFFFF;

struct NodeRecord {
    std::uint16_t sysnum = 0;
    std::string phone;  // up to its NUL, at most kNodePhoneSize bytes
    std::string name;   // up to its NUL, at most kNodeNameSize bytes
    std::uint8_t group = 0;
    std::uint16_t speed = 0;
    std::uint16_t other = 0;   // flag bits
    std::uint16_t forsys = 0;  // the node mail for this one goes through
    std::int16_t numhops = 0;
    std::uint32_t routing = 0;  // the union's 4 bytes as a little-endian number

    // False for a node the list names but WWIV found no way to.
    bool has_route() const { return forsys != kNoRoute; }
};

// The 68 bytes of a record as WWIV's network3 writes them; text fields are cut
// to their size (a field filled whole has no NUL, as decoding allows).
std::vector<std::uint8_t> encode_node_record(const NodeRecord& node);

class NodeList {
  public:
    NodeList() = default;
    // Decodes whole records; a trailing partial one is ignored, and a second
    // record for a node is dropped, as WWIV keeps the first.
    static NodeList decode(std::span<const std::uint8_t> bytes);

    bool contains(std::uint16_t node) const { return find(node) != nullptr; }
    // True for a list that another program (WWIV's network3 compiling it)
    // held locked for longer than a few seconds: it was not read, and
    // nothing can be checked against it.
    bool locked() const { return locked_; }
    const NodeRecord* find(std::uint16_t node) const;
    std::size_t count() const { return records_.size(); }
    // In file order.
    const std::vector<NodeRecord>& records() const { return records_; }

  private:
    friend std::optional<NodeList> load_node_list(std::string_view network_folder);
    // Decodes the whole records in bytes and adds those for new nodes.
    void append(std::span<const std::uint8_t> bytes);

    std::vector<NodeRecord> records_;
    bool locked_ = false;
    std::unordered_map<std::uint16_t, std::size_t> index_;  // sysnum -> records_ index
};

// Reads bbsdata.net, as WWIV spells it, from the network's folder as WWIV
// stores it ("NET\WWIVNET", "/bbs/net/wwivnet/", ...), under a shared lock:
// one held by another program is waited for a few seconds (os/lock.h, whose
// notice says so), then the list is a locked() one. nullopt when there is no
// node list (no such file, or it cannot be read in full), which is not the
// same as an empty one.
std::optional<NodeList> load_node_list(std::string_view network_folder);

// True when the folder's bbsdata.net is there but was not opened for one of
// root's refusals (a link another account could have made): no list to read,
// yet not a network without one.
bool node_list_refused(std::string_view network_folder);

}  // namespace wwiv
