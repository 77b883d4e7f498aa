// A packet file read from an open file one packet at a time: memory holds one
// packet whatever the file's size, and a piece WWIV's network software would
// not take for a packet ends the reading with where and why.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "os/files.h"
#include "os/result.h"
#include "wwiv/packets/packet.h"

namespace wwiv {

enum class StreamDamage {
    none,
    // Fewer than 24 bytes after the last whole packet.
    short_header,
    // A header whose node list or text runs past the end of the file.
    short_text,
    // A header of 24 zero bytes: a file of zeros, or zeros in its middle.
    zero_header,
    // A main type WWIV's network software does not know: not a packet, so
    // its length says nothing about where the next one begins.
    unknown_type,
};

struct StreamVerdict {
    StreamDamage damage = StreamDamage::none;
    std::uint64_t damage_offset = 0;  // where the damaged piece begins
    std::uint64_t missing = 0;        // with short_text: bytes the list and text lack
    std::uint16_t main_type = 0;      // with unknown_type
    std::size_t whole_packets = 0;
    std::uint64_t size = 0;  // of the file
    bool whole() const { return damage == StreamDamage::none; }
};

// The most of one packet's text held in memory: WWIV's own writers keep a
// text to about 32 KB, its node list updates to some hundred; the rest of a
// longer one is passed over and counted.
inline constexpr std::uint64_t kHeldTextLimit = 1024 * 1024;

class PacketStream {
  public:
    // Reads file (at its start, size bytes long). Without text, lists and
    // texts are passed over unread: enough for counting and the verdict.
    PacketStream(os::File& file, std::uint64_t size, bool with_text);

    // The next packet, held until the following call; nullptr at the end of
    // the file, at damage or on a failed read. A packet cut short by the end
    // of the file is given with what the file holds of it, then the end.
    const ReadPacket* next();

    // How many bytes of the current packet's text are beyond kHeldTextLimit,
    // in the file but not in its text.
    std::uint64_t not_held() const { return not_held_; }

    const StreamVerdict& verdict() const { return verdict_; }
    // Why a read failed; success otherwise.
    const os::Status& failure() const { return failure_; }

  private:
    bool read_exactly(void* into, std::size_t count);

    os::File& file_;
    bool with_text_;
    bool done_ = false;
    std::uint64_t at_ = 0;
    StreamVerdict verdict_;
    os::Status failure_;
    ReadPacket packet_;
    std::string text_;
    std::uint64_t not_held_ = 0;
};

// The verdict of a whole file, its texts passed over.
StreamVerdict scan_packet_file(os::File& file, std::uint64_t size, os::Status* failure);

}  // namespace wwiv
