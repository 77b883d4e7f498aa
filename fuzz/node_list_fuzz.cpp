// bbsdata.net as any bytes: whole 68-byte records only, the first record of
// a node kept, every kept node found, fields no longer than their bytes.
#include <span>
#include <unordered_set>

#include "fuzz_support.h"
#include "wwiv/tree/node_list.h"

namespace {

std::uint16_t sysnum_at(const std::uint8_t* record) {
    return static_cast<std::uint16_t>(record[0] | record[1] << 8);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const wwiv::NodeList list = wwiv::NodeList::decode(std::span(data, size));
    const std::size_t whole = size / wwiv::kNodeRecordSize;

    // What the file says: the first record of each node, in file order.
    std::unordered_set<std::uint16_t> seen;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < whole; ++i) {
        const std::uint8_t* record = data + i * wwiv::kNodeRecordSize;
        const std::uint16_t node = sysnum_at(record);
        if (!seen.insert(node).second)
            continue;
        fuzz::require(kept < list.count(), "a node of the file is missing");
        const wwiv::NodeRecord& got = list.records()[kept];
        fuzz::require(got.sysnum == node, "records out of file order");
        fuzz::require(list.find(node) == &got, "find gives another record than the first");
        fuzz::require(
            got.phone.size() <= wwiv::kNodePhoneSize && got.name.size() <= wwiv::kNodeNameSize,
            "a field longer than its bytes");
        ++kept;
    }
    fuzz::require(kept == list.count(), "more nodes than the file has");
    return 0;
}
