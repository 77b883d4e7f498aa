// A subscriber list as any bytes: the nodes ascending, each once, never 0;
// the same however the bytes arrive, from a file too; and the same as the C
// library's strtoul gives for each line as WWIV's fgets cuts them.
#include <errno.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "wwiv/tree/subscribers.h"

namespace {

struct Reference {
    std::vector<std::uint16_t> nodes;
    bool stopped = false;
};

// WWIV's reader with the C library's own strtoul: fgets into 4096 bytes, the
// line as a C string, a range error ending the reading.
Reference reference(std::string_view text) {
    std::set<std::uint16_t> nodes;
    Reference out;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = at;
        while (end < text.size() && end - at < 4095) {
            if (text[end++] == '\n')
                break;
        }
        const std::string line(text.substr(at, end - at));
        at = end;
        const char* start = line.c_str();
        char* stop = nullptr;
        errno = 0;
        const unsigned long value = std::strtoul(start, &stop, 10);
        if (stop == start)
            continue;  // no number: 0
        if (errno == ERANGE) {
            out.stopped = true;
            break;
        }
        const auto node = value > 65535 ? std::uint16_t{65535} : static_cast<std::uint16_t>(value);
        if (node > 0)
            nodes.insert(node);
    }
    out.nodes.assign(nodes.begin(), nodes.end());
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::ScratchRemover remover;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    wwiv::SubscriberParser whole;
    whole.feed(text);
    const std::vector<std::uint16_t> nodes = whole.finish();
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        fuzz::require(nodes[i] != 0, "node 0 kept");
        fuzz::require(i == 0 || nodes[i - 1] < nodes[i], "nodes out of order or twice");
    }

    const Reference expected = reference(text);
    fuzz::require(nodes == expected.nodes, "not the nodes strtoul gives");
    fuzz::require(whole.stopped() == expected.stopped, "stopped where strtoul does not");

    // In pieces of a size the input chooses.
    const std::size_t piece = size == 0 ? 1 : 1 + data[0] % 64;
    wwiv::SubscriberParser pieces;
    for (std::size_t at = 0; at < size; at += piece)
        pieces.feed(text.substr(at, piece));
    fuzz::require(pieces.finish() == nodes, "pieces read otherwise than the whole");

    const std::string folder = (fuzz::scratch() / "net").string();
    static const bool made = [&] { return std::filesystem::create_directories(folder); }();
    (void)made;
    {
        std::ofstream file(folder + "/nSUB.net", std::ios::binary | std::ios::trunc);
        file.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    const wwiv::Subscribers read = wwiv::read_subscribers(folder, "SUB");
    fuzz::require(read.status == wwiv::Subscribers::Status::ok, "the file not read");
    fuzz::require(read.nodes == nodes && read.stopped == whole.stopped(),
                  "the file read otherwise than its bytes");
    return 0;
}
