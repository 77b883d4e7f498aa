// subs.json as any text: a list or one line of error, never both; the same
// list on a second reading; every sub carried on a network found by its
// subtype in any letter case, as the first of that subtype there.
#include <string_view>

#include "fuzz_support.h"
#include "os/names.h"
#include "wwiv/tree/subs_json.h"

namespace {

bool same_net(const wwiv::SubNet& a, const wwiv::SubNet& b) {
    return a.stype == b.stype && a.flags == b.flags && a.net_num == b.net_num && a.host == b.host &&
           a.category == b.category;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const wwiv::SubsJsonResult result = wwiv::parse_subs_json(text);
    fuzz::require(result.ok() == result.error.empty(), "a value and an error, or neither");
    if (!result.ok()) {
        fuzz::require(result.error.find('\n') == std::string::npos, "an error of several lines");
        return 0;
    }
    const std::vector<wwiv::Sub>& subs = *result.value;
    const wwiv::SubsJsonResult again = wwiv::parse_subs_json(text);
    fuzz::require(again.ok() && again.value->size() == subs.size(), "a second reading differs");
    for (std::size_t i = 0; i < subs.size(); ++i) {
        const wwiv::Sub& a = subs[i];
        const wwiv::Sub& b = (*again.value)[i];
        fuzz::require(
            a.name == b.name && a.filename == b.filename && a.nets.size() == b.nets.size(),
            "a second reading differs");
        for (std::size_t n = 0; n < a.nets.size(); ++n)
            fuzz::require(same_net(a.nets[n], b.nets[n]), "a second reading differs");
    }

    for (const wwiv::Sub& sub : subs) {
        for (const wwiv::SubNet& net : sub.nets) {
            const std::vector<wwiv::CarriedSub> carried = wwiv::subs_on_network(subs, net.net_num);
            const std::optional<wwiv::CarriedSub> found =
                wwiv::find_sub(subs, net.net_num, net.stype);
            fuzz::require(found.has_value(), "a carried sub not found by its subtype");
            fuzz::require(found->net->net_num == net.net_num &&
                              os::same_ignoring_case(found->net->stype, net.stype),
                          "another network or subtype found");
            const wwiv::CarriedSub* first = nullptr;
            for (const wwiv::CarriedSub& c : carried) {
                fuzz::require(c.net->net_num == net.net_num, "a sub of another network listed");
                if (first == nullptr && os::same_ignoring_case(c.net->stype, net.stype))
                    first = &c;
            }
            fuzz::require(first != nullptr && first->net == found->net && first->sub == found->sub,
                          "not the first sub of that subtype");
            if (wwiv::valid_subtype(net.stype, wwiv::SubtypeKind::numeric))
                fuzz::require(wwiv::valid_subtype(net.stype, wwiv::SubtypeKind::alphanumeric),
                              "a numeric subtype that is not alphanumeric");
        }
    }
    return 0;
}
