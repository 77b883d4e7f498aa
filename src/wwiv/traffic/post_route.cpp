#include "wwiv/traffic/post_route.h"

#include <algorithm>

#include "wwiv/tree/subscribers.h"

namespace wwiv {

namespace {

std::size_t others(const std::vector<std::uint16_t>& nodes, std::uint16_t own_node) {
    return static_cast<std::size_t>(std::count_if(
        nodes.begin(), nodes.end(), [own_node](std::uint16_t n) { return n != own_node; }));
}

void route_hosted_here(PostRoute& route, std::string_view network_folder, std::uint16_t own_node) {
    const Subscribers read = read_subscribers(network_folder, route.stype);
    route.subscribers_file = read.file.empty() ? subscriber_file_name(route.stype) : read.file;
    if (read.status == Subscribers::Status::unreadable ||
        read.status == Subscribers::Status::bad_name) {
        route.refusal = PostRefusal::subscribers_unreadable;
        route.subscribers_failure = read.failure;
        route.subscribers_bad_name = read.status == Subscribers::Status::bad_name;
        return;
    }
    route.subscribers_missing = read.status == Subscribers::Status::missing;
    route.subscribers = others(read.nodes, own_node);
    if (route.subscribers == 0) {
        route.refusal = PostRefusal::no_subscribers;
        return;
    }
    route.nodes = {own_node};
}

}  // namespace

std::string two_subs_text(std::string_view stype, const Sub& first, const Sub& second) {
    return std::string(stype) + " names two subs: \"" + first.name + "\" and \"" + second.name +
           "\"";
}

PostRoute route_post(const std::vector<Sub>& subs, int network, std::string_view network_folder,
                     std::uint16_t own_node, std::string_view stype, std::uint16_t host) {
    PostRoute route;
    route.sub = find_sub(subs, network, stype);
    if (const std::vector<CarriedSub> carried = find_subs(subs, network, stype);
        carried.size() > 1) {
        route.stype = route.sub->net->stype;
        route.second_sub = carried[1];
        route.refusal = PostRefusal::two_subs;
        return route;
    }
    if (!route.sub) {
        route.stype = stype;
        route.host = host;
        if (host == 0 || host == own_node)
            route.refusal = PostRefusal::host_needed;
        else
            route.nodes = {host};
        return route;
    }
    route.stype = route.sub->net->stype;
    const bool here = route.sub->net->hosted_here();
    route.host = here ? own_node : route.sub->net->host;
    if (host != 0 && host != route.host) {
        route.refusal = PostRefusal::other_host;
        return route;
    }
    if (here) {
        route_hosted_here(route, network_folder, own_node);
        return route;
    }
    // A host entered as this node's own number: network2 files the post but
    // sends it on only for a host of 0, so one packet is all there is.
    if (route.host == own_node) {
        route.nodes = {own_node};
        return route;
    }
    route.nodes = {route.host, own_node};
    return route;
}

namespace {

// "The subscribers of TESTSUB (testnet/nTESTSUB.net) cannot be read: ..."
std::string unreadable_subscribers(std::string_view stype, const std::string& file,
                                   const os::ReadFailure& failure, bool bad_name) {
    return "The subscribers of " + std::string(stype) + " (" + file + ") " +
           (bad_name ? std::string("cannot be read: no file has such a name") : failure.text());
}

}  // namespace

SubscriberCount count_subscribers(std::string_view network_folder, std::string_view stype,
                                  std::uint16_t own_node) {
    const Subscribers read = read_subscribers(network_folder, stype);
    const bool bad_name = read.status == Subscribers::Status::bad_name;
    if (read.status == Subscribers::Status::unreadable || bad_name)
        return {std::nullopt,
                unreadable_subscribers(stype,
                                       read.file.empty() ? subscriber_file_name(stype) : read.file,
                                       read.failure, bad_name)};
    return {others(read.nodes, own_node), {}};
}

std::string post_refusal_text(const PostRoute& route, std::string_view network_name,
                              std::uint16_t given_host) {
    struct Sentence {
        PostRefusal refusal;
        std::string (*text)(const PostRoute& route, std::string_view network, std::uint16_t host);
    };
    static constexpr Sentence kSentences[] = {
        {PostRefusal::no_subscribers,
         [](const PostRoute& r, std::string_view, std::uint16_t) {
             // The real reason when it is so: no list at all.
             return "No node subscribes to " + r.stype +
                    (r.subscribers_missing ? ": there is no " + r.subscribers_file : "");
         }},
        {PostRefusal::subscribers_unreadable,
         [](const PostRoute& r, std::string_view, std::uint16_t) {
             return unreadable_subscribers(r.stype, r.subscribers_file, r.subscribers_failure,
                                           r.subscribers_bad_name);
         }},
        {PostRefusal::other_host,
         [](const PostRoute& r, std::string_view, std::uint16_t host) {
             return r.stype + " is hosted by @" + std::to_string(r.host) + ", not @" +
                    std::to_string(host);
         }},
        {PostRefusal::two_subs,
         [](const PostRoute& r, std::string_view, std::uint16_t) {
             return two_subs_text(r.stype, *r.sub->sub, *r.second_sub->sub);
         }},
        {PostRefusal::host_needed,
         [](const PostRoute& r, std::string_view network, std::uint16_t host) {
             return r.stype + " is not a sub of " + std::string(network) + ": give its host" +
                    (host != 0 ? ", not @" + std::to_string(host) : "");
         }},
    };
    for (const Sentence& sentence : kSentences) {
        if (sentence.refusal == route.refusal)
            return sentence.text(route, network_name, given_host);
    }
    return {};
}

}  // namespace wwiv
