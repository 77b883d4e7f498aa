#include "cli/send.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>

#include "cli/bbs.h"
#include "cli/output.h"
#include "cli/packet_view.h"
#include "cli/text.h"
#include "os/clock.h"
#include "os/editor.h"
#include "os/env.h"
#include "os/files.h"
#include "os/process.h"
#include "os/spawn.h"
#include "wwiv/packets/message.h"
#include "wwiv/packets/packet.h"
#include "wwiv/packets/packet_kind.h"
#include "wwiv/packets/packet_nodes.h"
#include "wwiv/text/cp437_text.h"
#include "wwiv/traffic/addressee.h"
#include "wwiv/traffic/mailing.h"
#include "wwiv/traffic/post_route.h"
#include "wwiv/tree/ftn_address.h"
#include "wwiv/tree/node_list.h"
#include "wwiv/tree/subs_json.h"

namespace cli {

namespace {

constexpr const char* kStandardInput = "-";
constexpr const char* kEditorFile = "message.txt";
constexpr std::size_t kReadChunk = 64 * 1024;
// No kind's packet holds a longer text, whatever else is in it, and a
// character of code page 437 is at most four bytes of UTF-8; the rest is only
// counted (each kind cuts to its own limit).
constexpr std::size_t kUtf8PerCp437 = 4;
constexpr std::size_t kTextKept = kUtf8PerCp437 * wwiv::kMaxTextLength;
// The setting that sends every text as it is, for vortelix and vxnet alike.
constexpr const char* kTextSetting = "VORTELIX_TEXT";
constexpr const char* kRawText = "raw";

// The format layer's sentence, begun in small letters after "vxnet: "
// unless it begins with the network's name.
std::string refusal_text(wwiv::Reach why, const std::string& name, std::uint16_t node) {
    std::string text = wwiv::reach_text(why, name, node);
    if (!text.empty() && text.compare(0, name.size(), name) != 0)
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

std::optional<std::uint16_t> number_from_1(std::string_view digits) {
    unsigned value = 0;
    const char* end = digits.data() + digits.size();
    const auto [at, error] = std::from_chars(digits.data(), end, value);
    if (digits.empty() || error != std::errc() || at != end || value == 0 || value > 0xFFFF)
        return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

// Texts as WWIV stores them, and what their conversion found.
class TextConversion {
  public:
    explicit TextConversion(bool raw)
        : raw_(raw || os::get_env(kTextSetting).value_or("") == kRawText) {}

    // The text given, converted; nothing when it cannot be sent (said why).
    // what names it: "the title", "note.txt".
    std::optional<std::string> convert(std::string_view given, const std::string& what,
                                       wwiv::TextPlace place) {
        if (raw_)
            return std::string(given);
        const wwiv::Cp437Text text = wwiv::to_cp437_text(given, style().utf8, place);
        const std::string at = " at offset " + std::to_string(text.fault_offset);
        if (text.fault == wwiv::TextFault::invalid_utf8) {
            complain(what + " is not UTF-8" + at + "; nothing was sent (--raw sends it as it is)");
            return std::nullopt;
        }
        if (text.fault == wwiv::TextFault::control) {
            complain(what + " holds the control character " + printable(text.fault_bytes) + at +
                     "; nothing was sent (--raw sends it as it is)");
            return std::nullopt;
        }
        replaced_ += text.replaced;
        return text.bytes;
    }

    bool raw() const { return raw_; }

    // Tells how many characters became '?'.
    void tell() const {
        if (replaced_ == 0)
            return;
        complain("warning: " + std::to_string(replaced_) +
                 (replaced_ == 1 ? " character that code page 437 lacks became ?"
                                 : " characters that code page 437 lacks became ?"));
    }

  private:
    bool raw_;
    std::size_t replaced_ = 0;
};

struct Text {
    std::string bytes;        // at most kTextKept of them
    std::uint64_t total = 0;  // as many as the source held
};

// Reads until the end, keeping the first kTextKept bytes and counting the
// rest, so that a huge text costs no memory; with a known size, reading
// stops once kTextKept bytes are in. read gives 0 at the end.
Text read_kept(const std::function<std::size_t(char*, std::size_t)>& read,
               std::optional<std::uint64_t> known_size = std::nullopt) {
    Text text;
    std::string chunk(kReadChunk, '\0');
    while (!(known_size && text.bytes.size() == kTextKept)) {
        const std::size_t got = read(chunk.data(), chunk.size());
        if (got == 0)
            break;
        text.total += got;
        if (text.bytes.size() < kTextKept)
            text.bytes.append(chunk, 0, std::min(got, kTextKept - text.bytes.size()));
    }
    if (known_size)
        text.total = std::max(text.total, *known_size);
    return text;
}

std::optional<Text> text_from_stdin() {
    Text text = read_kept(
        [](char* buffer, std::size_t size) { return std::fread(buffer, 1, size, stdin); });
    if (std::ferror(stdin)) {
        complain("standard input cannot be read; nothing was sent");
        return std::nullopt;
    }
    return text;
}

// A pipe or device named as the text's file (/dev/null, /dev/fd/N of a
// shell's process substitution): read as standard input is.
std::optional<Text> text_from_stream(const std::string& name, const std::string& path) {
    std::FILE* stream = std::fopen(path.c_str(), "rb");
    if (stream == nullptr) {
        complain(printable(name) + " cannot be opened for reading: " + std::strerror(errno) +
                 "; nothing was sent");
        return std::nullopt;
    }
    Text text = read_kept(
        [stream](char* buffer, std::size_t size) { return std::fread(buffer, 1, size, stream); });
    const int error = std::ferror(stream) != 0 ? errno : 0;
    std::fclose(stream);
    if (error != 0) {
        complain(printable(name) + " cannot be read: " + std::strerror(error) +
                 "; nothing was sent");
        return std::nullopt;
    }
    return text;
}

std::optional<Text> text_from_open_file(const std::string& name, os::File& file) {
    if (!file.is_open()) {
        complain(printable(name) + " cannot be opened for reading: " + file.reason() +
                 "; nothing was sent");
        return std::nullopt;
    }
    // A file's size is known: the part that cannot be sent is not read.
    const std::int64_t length = file.length().value;
    return read_kept(
        [&file](char* buffer, std::size_t size) { return file.read(buffer, size).value; },
        length >= 0 ? std::optional<std::uint64_t>(length) : std::nullopt);
}

std::optional<Text> text_from_file(const std::string& name, const std::string& path) {
    os::File file = os::open_file(path, os::OpenMode::read_only);
    // Only a name that was found and is no regular file is read as a stream:
    // one root refused (a link another account made) is not opened at all.
    if (!file.is_open() && !os::is_refusal(file.error())) {
        if (const auto there = os::entry_info(path, true); !there.error && !there.value.regular)
            return text_from_stream(name, path);
    }
    return text_from_open_file(name, file);
}

// The sysop's editor on an empty file in a folder of its own.
std::optional<Text> text_from_editor() {
    os::PrivateFolder folder;
    const std::string file = folder.create_file(kEditorFile);
    if (file.empty()) {
        complain("no private file for the editor: " + folder.error() + "; nothing was sent");
        return std::nullopt;
    }
    // An editor root would not start is named, as a missing one is not.
    std::string refused;
    for (const os::EditorCommand& command : os::editor_commands()) {
        const std::optional<std::string> path = os::find_editor(command.program);
        if (!path && refused.empty())
            refused = os::editor_refusal(command.program);
        if (!path)
            continue;
        std::vector<std::string> argv{command.program};
        argv.insert(argv.end(), command.arguments.begin(), command.arguments.end());
        argv.push_back(file);
        const int status = os::run_program_args(*path, argv);
        if (status == -1)
            continue;
        // As for a commit message: an editor that fails means "do not send".
        if (status != 0) {
            complain("the editor " + printable(command.program) + " ended with exit status " +
                     std::to_string(status) + "; nothing was sent");
            return std::nullopt;
        }
        // Read back through the folder's own opening, never through a link.
        os::File edited = folder.open_file(kEditorFile);
        return text_from_open_file(file, edited);
    }
    complain(
        "no editor could be started (VISUAL, EDITOR, Q, EDIT, sensible-editor, editor" +
        (refused.empty() ? std::string()
                         : "; not " + printable(refused) +
                               ": root starts no program others could have written") +
        "); set VISUAL or EDITOR, or give the text with --file or on standard input; nothing was "
        "sent");
    return std::nullopt;
}

// A message's text: from the file named, from standard input when it is
// not a terminal, else from the sysop's editor.
// what names where it came from.
std::optional<Text> message_text(const std::string& file, std::string& what) {
    if (file == kStandardInput || (file.empty() && !os::is_terminal(os::Stream::input))) {
        what = "standard input";
        return text_from_stdin();
    }
    if (!file.empty()) {
        what = printable(file);
        return text_from_file(file, from_start_directory(file));
    }
    what = "the editor's text";
    return text_from_editor();
}

// The message's text as WWIV stores it. The part that was only counted
// counts as it is; a character cut by the end of what was read belongs to it.
std::optional<Text> converted_message(Text text, const std::string& what,
                                      TextConversion& conversion) {
    std::string_view given = text.bytes;
    if (!conversion.raw() && style().utf8 && text.total > text.bytes.size())
        given = given.substr(0, wwiv::whole_utf8_length(given));
    std::optional<std::string> bytes = conversion.convert(given, what, wwiv::TextPlace::body);
    if (!bytes)
        return std::nullopt;
    text.total = bytes->size() + (text.total - given.size());
    text.bytes = std::move(*bytes);
    return text;
}

bool empty_refused(std::uint64_t size, const SendRequest& request) {
    if (size != 0 || request.allow_empty)
        return false;
    complain("the text is empty; nothing was sent (--allow-empty sends it)");
    return true;
}

// The kind's own values from the command line: a title, a line's text.
// Nothing when one cannot be used (it has been said why).
struct Arguments {
    std::string title;
    std::string line;
};

std::optional<Arguments> kind_arguments(const wwiv::PacketKind& kind, const SendRequest& request,
                                        TextConversion& conversion) {
    Arguments args;
    if (kind.title_limit != 0) {
        // WWIV would read the rest of the title as the sender line.
        if (const std::size_t end = request.title.find_first_of("\r\n"); end != std::string::npos) {
            complain("the title is one line; it may not hold a line break (" +
                     printable(request.title.substr(end, 1)) + " at offset " + std::to_string(end) +
                     ")");
            return std::nullopt;
        }
        const std::optional<std::string> cp437 =
            conversion.convert(request.title, "the title", wwiv::TextPlace::line);
        if (!cp437)
            return std::nullopt;
        args.title = *cp437;
        // WWIV's reader would take the sender line for the title.
        if (kind.needs_title && args.title.empty()) {
            complain(std::string("a ") + kind.noun + " needs a title (--title)");
            return std::nullopt;
        }
        if (args.title.size() > kind.title_limit) {
            complain("the title has " + std::to_string(args.title.size()) +
                     " characters; at most " + std::to_string(kind.title_limit) + " fit");
            return std::nullopt;
        }
    }
    if (kind.text_form == wwiv::TextForm::line) {
        const std::string what = std::string("the ") + kind.noun + " text";
        std::string joined;
        for (const std::string& word : request.words)
            joined += (joined.empty() ? "" : " ") + word;
        const std::optional<std::string> cp437 =
            conversion.convert(joined, what, wwiv::TextPlace::line);
        if (!cp437)
            return std::nullopt;
        args.line = *cp437;
        if (args.line.size() > kind.length_limit) {
            complain(what + " has " + std::to_string(args.line.size()) + " characters; at most " +
                     std::to_string(kind.length_limit) + " fit, and it is not cut");
            return std::nullopt;
        }
    }
    return args;
}

// A post's --sub and --host as numbers, before anything is read; nothing
// when they cannot be one (it has been said why).
std::optional<std::uint16_t> post_host(const SendRequest& request) {
    if (!wwiv::valid_subtype(request.sub, wwiv::SubtypeKind::alphanumeric)) {
        complain("--sub " + printable(request.sub) + ": not a subtype, 1 to " +
                 std::to_string(wwiv::kMaxSubtypeLength) + " letters and digits");
        return std::nullopt;
    }
    if (request.host.empty())
        return 0;
    const std::optional<std::uint16_t> given = number_from_1(request.host);
    if (!given)
        complain("--host " + printable(request.host) + ": not a node number from 1 to 65535");
    return given;
}

// A post's nodes by the route of its sub (wwiv/post_route.h); nothing when
// it cannot go (it has been said why).
struct PostTarget {
    std::string stype;  // as it goes out
    std::vector<wwiv::Addressee> nodes;
};

std::optional<PostTarget> post_target(const SendRequest& request, std::uint16_t host,
                                      const wwiv::Configuration& config, int number,
                                      const std::string& name) {
    const wwiv::SubsLoad load = wwiv::load_subs(config.bbs.data_directory());
    if (!load.ok()) {
        complain(printable(load.file) + ": " + visible(load.problem, style().utf8) +
                 "; nothing was sent");
        return std::nullopt;
    }
    const wwiv::NetworkRecord& network = config.networks.records[number];
    const wwiv::PostRoute route =
        wwiv::route_post(load.subs, number, network.directory, network.own_node, request.sub, host);
    if (route.refusal != wwiv::PostRefusal::none) {
        std::string why = wwiv::post_refusal_text(route, name, host);
        if (route.refusal == wwiv::PostRefusal::host_needed)
            why = "--sub " + route.stype + " is not a sub of " + name +
                  " here: --host names its host";
        else if (!why.empty() && why.compare(0, route.stype.size(), route.stype) != 0)
            why[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(why[0])));
        complain(visible(why, style().utf8) + "; nothing was sent");
        return std::nullopt;
    }
    PostTarget target{route.stype, {}};
    for (std::uint16_t node : route.nodes)
        target.nodes.push_back({0, node});
    return target;
}

}  // namespace

namespace {

// One --to: a user by number or by name on a node, or a netmail addressee.
struct Target {
    wwiv::Kind kind = wwiv::Kind::email;
    wwiv::Addressee to{};
    std::string name;  // by name: the name; netmail: "NAME (Z:N/F)"
    std::string given;
};

// "USER@NODE", "#USER@NODE", "NAME@NODE" or "NAME@Z:N/F"; the address after
// the last '@'. Nothing when it is none of them (it has been said why).
std::optional<Target> parse_target(const std::string& given, TextConversion& conversion) {
    Target target;
    target.given = given;
    const std::size_t at = given.rfind('@');
    const std::string_view user =
        at == std::string::npos ? std::string_view{} : std::string_view(given).substr(0, at);
    const std::string_view address =
        at == std::string::npos ? std::string_view{} : std::string_view(given).substr(at + 1);
    if (address.find(':') != std::string_view::npos) {
        const std::optional<wwiv::FtnAddress> ftn = wwiv::parse_ftn_address(address);
        if (!ftn) {
            complain("--to " + printable(given) +
                     ": not NAME@ZONE:NET/NODE or NAME@ZONE:NET/NODE.POINT");
            return std::nullopt;
        }
        const std::optional<std::string> cp437 =
            conversion.convert(user, "the name", wwiv::TextPlace::line);
        if (!cp437)
            return std::nullopt;
        const std::optional<std::string> name =
            wwiv::to_name_field(*cp437, wwiv::kMaxNetmailNameLength);
        std::optional<std::string> field;
        if (name)
            field = wwiv::netmail_to_field(*name, *ftn);
        if (!field) {
            complain("--to " + printable(given) + ": a netmail's name is 1 to " +
                     std::to_string(wwiv::kMaxNetmailNameLength) +
                     " characters, without a '(' or a line break");
            return std::nullopt;
        }
        target.kind = wwiv::Kind::netmail;
        target.to = {0, wwiv::kFtnGatewayNode};
        target.name = *field;
        return target;
    }
    if (const std::optional<wwiv::Addressee> numbered = parse_addressee(given)) {
        target.to = *numbered;
        return target;
    }
    const std::optional<std::uint16_t> node = number_from_1(address);
    if (at == std::string::npos || !node || user.empty() ||
        number_from_1(user.front() == '#' ? user.substr(1) : user)) {
        complain("--to " + printable(given) +
                 ": not USER@NODE or NAME@NODE, with a user and a node number from 1 to 65535");
        return std::nullopt;
    }
    const std::optional<std::string> cp437 =
        conversion.convert(user, "the name", wwiv::TextPlace::line);
    if (!cp437)
        return std::nullopt;
    const std::optional<std::string> name = wwiv::to_name_field(*cp437);
    if (!name) {
        complain("--to " + printable(given) + ": a name is 1 to " +
                 std::to_string(wwiv::kMaxToNameLength) +
                 " characters without a line break, as WWIV matches it");
        return std::nullopt;
    }
    target.kind = wwiv::Kind::email_by_name;
    target.to = {0, *node};
    target.name = *name;
    return target;
}

bool is_ftn(const wwiv::NetworkRecord& network) {
    return network.type.is(wwiv::NetworkType::ftn);
}

// Whether each addressee suits the network: FidoNet addresses on an FTN
// network only, and there nothing else; the nodes in the node list.
bool targets_refused(const SendRequest& request, const std::vector<Target>& targets,
                     const wwiv::NetworkRecord& network, const std::string& name) {
    const std::optional<wwiv::NodeList> nodes = wwiv::load_node_list(network.directory);
    // A list that is there but refused is asked after again, to be told so.
    const bool list_refused = !nodes && wwiv::node_list_refused(network.directory);
    bool refused = false;
    bool network_told = false;
    for (const Target& target : targets) {
        // Netmail on an FTN network alone; anything else there is refused
        // as on any network that is not WWIVnet, --force included.
        if (target.kind == wwiv::Kind::netmail) {
            if (!is_ftn(network)) {
                complain("--to " + printable(target.given) + ": a FidoNet address, and " + name +
                         " is not an FTN network; nothing was sent");
                refused = true;
            }
            continue;
        }
        const wwiv::Reach reach = list_refused ? wwiv::check_addressee(network, target.to.node)
                                               : wwiv::check_addressee(network, target.to.node,
                                                                       nodes ? &*nodes : nullptr);
        if (reach == wwiv::Reach::reachable || (reach == wwiv::Reach::not_wwivnet && network_told))
            continue;
        network_told = network_told || reach == wwiv::Reach::not_wwivnet;
        const std::string why = refusal_text(reach, name, target.to.node);
        if (request.force) {
            complain("warning: " + why + "; sent anyway (--force)");
        } else {
            complain(why + "; nothing was sent (--force sends anyway)");
            refused = true;
        }
    }
    return refused;
}

// The addressees of a mailing: the active users, or every routed node.
// Nothing when there are none (it has been said why).
struct Mailing {
    std::vector<std::uint16_t> users;
    std::vector<std::uint16_t> nodes;
};

std::optional<Mailing> mailing_addressees(const SendRequest& request,
                                          const wwiv::Configuration& config,
                                          const wwiv::NetworkRecord& network,
                                          const std::string& name) {
    if (!network.type.is(wwiv::NetworkType::wwivnet)) {
        const std::string why = refusal_text(wwiv::Reach::not_wwivnet, name, 0);
        if (!request.force) {
            complain(why + "; nothing was sent (--force sends anyway)");
            return std::nullopt;
        }
        complain("warning: " + why + "; sent anyway (--force)");
    }
    Mailing mailing;
    if (request.kind == wwiv::Kind::all_users) {
        const std::string data = config.bbs.data_directory();
        wwiv::ActiveUsers users = wwiv::active_users(data);
        if (const std::string why = wwiv::no_users_text(users, data); !why.empty()) {
            complain(printable(why) + "; nothing was sent");
            return std::nullopt;
        }
        mailing.users = std::move(users.numbers);
        return mailing;
    }
    const std::optional<wwiv::NodeList> nodes = wwiv::load_node_list(network.directory);
    // A list held locked, or one root does not read, cannot say which nodes
    // there are, --force or not.
    const bool locked = nodes && nodes->locked();
    if (locked || (!nodes && wwiv::node_list_refused(network.directory))) {
        complain(refusal_text(locked ? wwiv::Reach::list_locked : wwiv::Reach::node_list_refused,
                              name, 0) +
                 "; nothing was sent");
        return std::nullopt;
    }
    if (nodes)
        mailing.nodes = wwiv::routed_nodes(*nodes, network.own_node);
    if (const std::string why = wwiv::no_nodes_text(nodes.has_value(), mailing.nodes.size(), name);
        !why.empty()) {
        complain(why + "; nothing was sent");
        return std::nullopt;
    }
    return mailing;
}

}  // namespace

std::optional<wwiv::Addressee> parse_addressee(std::string_view text) {
    if (!text.empty() && text.front() == '#')
        text.remove_prefix(1);
    const std::size_t at = text.find('@');
    if (at == std::string_view::npos)
        return std::nullopt;
    const std::optional<std::uint16_t> user = number_from_1(text.substr(0, at));
    const std::optional<std::uint16_t> node = number_from_1(text.substr(at + 1));
    if (!user || !node)
        return std::nullopt;
    return wwiv::Addressee{*user, *node};
}

int send(const SendRequest& request) {
    const bool mailing_kind =
        request.kind == wwiv::Kind::all_users || request.kind == wwiv::Kind::all_sysops;
    const auto timestamp = static_cast<std::uint32_t>(os::unix_seconds());
    // A post is addressed by its sub (--sub, --host), never by --to.
    const bool posting = request.kind == wwiv::Kind::post;
    if (!posting && (mailing_kind ? !request.to.empty() : request.to.empty())) {
        complain(std::string(mailing_kind ? "--all-users and --all-sysops take no --to"
                                          : "--to is needed, or for e-mail --all-users or "
                                            "--all-sysops") +
                 " (vxnet --help tells more)");
        return kExitUsage;
    }
    TextConversion conversion(request.raw);
    std::vector<Target> targets;
    for (const std::string& to : request.to) {
        if (request.kind != wwiv::Kind::email) {
            const std::optional<wwiv::Addressee> parsed = parse_addressee(to);
            if (!parsed) {
                complain("--to " + printable(to) +
                         ": not USER@NODE, with a user and a node number from 1 to 65535");
                return kExitUsage;
            }
            targets.push_back({request.kind, *parsed, {}, to});
            continue;
        }
        std::optional<Target> target = parse_target(to, conversion);
        if (!target)
            return kExitUsage;
        targets.push_back(std::move(*target));
    }
    const wwiv::PacketKind& kind = wwiv::packet_kind(request.kind);
    const std::optional<Arguments> args = kind_arguments(kind, request, conversion);
    if (!args)
        return kExitUsage;
    const std::optional<std::uint16_t> host = posting ? post_host(request) : 0;
    if (!host)
        return kExitUsage;
    if (kind.text_form == wwiv::TextForm::line && empty_refused(args->line.size(), request))
        return kExitNotDone;

    int failed = kExitNotDone;
    const std::optional<wwiv::Configuration> config = open_bbs(request.bbsdir, failed);
    if (!config)
        return failed;
    const NetworkChoice choice = choose_network(config->networks, request.net);
    if (choice.number < 0)
        return choice.exit_code;
    const wwiv::NetworkRecord& network = config->networks.records[choice.number];
    const std::string name = shown_name(network);
    std::string subtype;
    if (posting) {
        std::optional<PostTarget> target =
            post_target(request, *host, *config, choice.number, name);
        if (!target)
            return kExitNotDone;
        subtype = std::move(target->stype);
        for (const wwiv::Addressee& node : target->nodes)
            targets.push_back({request.kind, node, {}, {}});
    }

    // Every addressee is checked before anything is written or the editor runs.
    std::optional<Mailing> mailing;
    if (mailing_kind) {
        mailing = mailing_addressees(request, *config, network, name);
        if (!mailing)
            return kExitNotDone;
    } else if (targets_refused(request, targets, network, name)) {
        return kExitNotDone;
    }

    Text text{args->line, args->line.size()};
    if (kind.text_form == wwiv::TextForm::message) {
        std::string what;
        std::optional<Text> message = message_text(request.file, what);
        if (!message || empty_refused(message->total, request))
            return kExitNotDone;
        message = converted_message(std::move(*message), what, conversion);
        if (!message)
            return kExitUsage;
        text = std::move(*message);
    }
    conversion.tell();

    // The texts the packets' pieces point into live until the write.
    const std::string sysop = config->bbs.sysop_name();
    const os::LocalTime written = os::local_time(os::unix_seconds());
    const wwiv::MessageValues common{{},          network.own_node, sysop,
                                     args->title, text.bytes,       timestamp,
                                     written,     text.total,       subtype};
    std::vector<const wwiv::PacketKind*> kinds;
    std::vector<wwiv::MessageValues> values;
    std::vector<wwiv::ComposedPacket> composed;
    std::vector<wwiv::OutgoingPacket> packets;
    if (mailing) {
        wwiv::MessageValues& v = values.emplace_back(common);
        kinds.push_back(&kind);
        v.nodes = mailing->nodes;
        v.reached = mailing->users.empty() ? mailing->nodes.size() : mailing->users.size();
        if (!mailing->users.empty())
            v.to = {mailing->users.front(), network.own_node};
        const wwiv::ComposedPacket& packet = composed.emplace_back(kind.compose(v));
        if (!mailing->users.empty()) {
            packets = wwiv::packets_to_users(packet, mailing->users);
        } else {
            const auto pieces = packet.pieces();
            packets.push_back({packet.header, {pieces.begin(), pieces.end()}});
        }
    } else {
        values.reserve(targets.size());
        composed.reserve(targets.size());
        for (const Target& target : targets) {
            const wwiv::PacketKind& its = wwiv::packet_kind(target.kind);
            wwiv::MessageValues& v = values.emplace_back(common);
            v.to = target.to;
            v.to_name = target.name;
            kinds.push_back(&its);
            const wwiv::ComposedPacket& packet = composed.emplace_back(its.compose(v));
            const auto pieces = packet.pieces();
            packets.push_back({packet.header, {pieces.begin(), pieces.end()}});
        }
    }
    // What the packet could not hold of a message, read or not.
    if (!composed.empty() && composed.front().cut != 0) {
        complain("the text was cut by " + std::to_string(composed.front().cut) +
                 " bytes to fit a packet (" + std::to_string(kind.length_limit) +
                 " bytes at most)");
    }

    const std::string file = wwiv::next_packet_name(network.directory);
    // A mailing is told in one line: so many users, or the nodes listed.
    const std::size_t told = mailing ? 1 : packets.size();
    const auto line = [&](std::size_t i) {
        const std::size_t size =
            wwiv::kPacketHeaderSize + 2 * packets[i].header.list_length + packets[i].header.length;
        const std::size_t count = mailing ? packets.size() : 1;
        return printable(wwiv::describe(*kinds[i], values[i])) + " " + kinds[i]->network_word +
               " " + name + " (" + std::to_string(size * count) + " bytes)";
    };
    if (request.dry_run) {
        const std::string shown_file = printable(file);
        say("would write " + std::to_string(packets.size()) +
            (packets.size() == 1 ? " packet" : " packets") + " to " + shown_file + " on " + name +
            "; nothing was written");
        if (mailing)
            say(line(0));
        std::string bytes;
        // A mailing to every user shows its first packet; the others differ
        // in their user alone.
        for (std::size_t i = 0; i < told; ++i) {
            const auto head = wwiv::encode_header(packets[i].header);
            bytes.append(head.begin(), head.end());
            for (std::string_view piece : packets[i].pieces)
                bytes.append(piece);
        }
        const wwiv::PacketFile shown = wwiv::read_packets(bytes);
        for (std::size_t i = 0; i < shown.packets.size(); ++i)
            print_packet(shown.packets[i], i + 1);
        return kExitDone;
    }
    const os::Result<std::string> published = wwiv::append_packets(file, packets);
    const std::string shown_file = printable(published.value);
    if (!published) {
        complain(shown_file + " could not be written: " + published.reason() +
                 "; nothing was sent");
        return kExitNotDone;
    }
    for (std::size_t i = 0; i < told; ++i)
        say(shown_file + ": " + line(i));
    return kExitDone;
}

}  // namespace cli
