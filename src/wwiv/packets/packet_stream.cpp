/*
 * Walks a packet file from front to back, handing out one packet per call and keeping a running
 * verdict. Each call to next reads a header, judges it, then reads or seeks past the list and
 * text, so that the file's position and at_ agree when the next call begins. Once done_ is set the
 * walk is over, and the caller looks at failure and verdict to learn why.
 */
#include "wwiv/packets/packet_stream.h"

#include <algorithm>
#include <array>

#include "wwiv/packets/packet_text.h"
#include "wwiv/tree/little_endian.h"

namespace wwiv {

namespace {

constexpr std::size_t kNodeBytes = 2;

}  // namespace

PacketStream::PacketStream(os::File& file, std::uint64_t size, bool with_text)
    : file_(file), with_text_(with_text) {
    verdict_.size = size;
}

bool PacketStream::read_exactly(void* into, std::size_t count) {
    const os::Result<std::size_t> got = file_.read(into, count);
    if (got.error)
        failure_ = got.error;
    // A short read without an error also gives false but leaves failure_ at success.
    return got.value == count;
}

const ReadPacket* PacketStream::next() {
    if (done_)
        return nullptr;
    // The cut packet was handed out by the previous call; nothing can follow it.
    if (verdict_.damage == StreamDamage::short_text) {
        done_ = true;
        return nullptr;
    }
    const std::uint64_t left = verdict_.size - std::min(at_, verdict_.size);
    if (left == 0) {
        done_ = true;
        return nullptr;
    }
    std::array<std::uint8_t, kPacketHeaderSize> head{};
    if (left < kPacketHeaderSize || !read_exactly(head.data(), head.size())) {
        // A file that shrank while read ends here as one that was short.
        verdict_.damage = StreamDamage::short_header;
        verdict_.damage_offset = at_;
        done_ = true;
        return nullptr;
    }
    // The dereference holds because head has exactly the 24 bytes decode_header needs.
    const PacketHeader header = *decode_header(head);
    const bool zeros = std::all_of(head.begin(), head.end(), [](std::uint8_t b) { return b == 0; });
    if (zeros || main_type_name(header.main_type).empty()) {
        verdict_.damage = zeros ? StreamDamage::zero_header : StreamDamage::unknown_type;
        verdict_.damage_offset = at_;
        verdict_.main_type = header.main_type;
        done_ = true;
        return nullptr;
    }

    // WWIV's network software reads the list first, then length bytes.
    const std::uint64_t after = left - kPacketHeaderSize;
    // Computed in 64 bits, so the largest list (131070 bytes) plus a 32-bit length cannot
    // overflow.
    const std::uint64_t list_bytes = kNodeBytes * std::uint64_t{header.list_length};
    const std::uint64_t wanted = list_bytes + header.length;
    const std::uint64_t held = std::min(after, wanted);
    packet_.offset = static_cast<std::size_t>(at_);
    packet_.header = header;
    packet_.list.clear();
    packet_.text = {};
    // One packet at a time, never more than the file still holds, and of a
    // text no more than the limit.
    const std::uint64_t read =
        with_text_ ? std::min(held, list_bytes + kHeldTextLimit) : std::uint64_t{0};
    // With two nodes listed and a text of 3 MiB all in the file, 4 bytes and 1 MiB are read and 2
    // MiB are counted here.
    not_held_ = with_text_ ? held - read : 0;
    if (read != 0) {
        // The buffer is reused, so the text view given out earlier ends with this call.
        text_.resize(static_cast<std::size_t>(read));
        if (!read_exactly(text_.data(), text_.size())) {
            done_ = true;
            return nullptr;
        }
        const std::size_t list_held = static_cast<std::size_t>(std::min(read, list_bytes));
        for (std::size_t i = 0; i + 1 < list_held; i += kNodeBytes)
            packet_.list.push_back(le16(reinterpret_cast<const std::uint8_t*>(&text_[i])));
        packet_.text = std::string_view(text_).substr(list_held);
    }
    if (read != held) {
        // Measured from the packet's start, so it lands on the next header whether some of the
        // text was read or none.
        const auto moved = file_.seek_to(static_cast<std::int64_t>(at_ + kPacketHeaderSize + held));
        if (moved.error) {
            failure_ = moved.error;
            done_ = true;
            return nullptr;
        }
    }
    if (held < wanted) {
        verdict_.damage = StreamDamage::short_text;
        verdict_.damage_offset = at_;
        verdict_.missing = wanted - held;
    } else {
        ++verdict_.whole_packets;
    }
    at_ += kPacketHeaderSize + held;
    return &packet_;
}

StreamVerdict scan_packet_file(os::File& file, std::uint64_t size, os::Status* failure) {
    PacketStream stream(file, size, false);
    while (stream.next() != nullptr) {
    }
    if (failure != nullptr)
        *failure = stream.failure();
    return stream.verdict();
}

}  // namespace wwiv
