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
#include "os/lock.h"
#include "os/process.h"
#include "os/spawn.h"
#include "wwiv/packets/message.h"
#include "wwiv/packets/packet.h"
#include "wwiv/packets/packet_kind.h"
#include "wwiv/text/cp437_text.h"
#include "wwiv/traffic/plan.h"
#include "wwiv/tree/echo_area.h"
#include "wwiv/tree/ftn_address.h"
#include "wwiv/tree/networks.h"
#include "wwiv/tree/subs_json.h"

namespace cli {

namespace {

constexpr const char* kStandardInput = "-";
constexpr const char* kEditorFile = "message.txt";
constexpr std::size_t kReadChunk = 64 * 1024;
// No kind's packet holds a longer text, whatever else is in it, and a
// character of code page 437 is at most three bytes of UTF-8 (all of them lie
// below U+10000); the rest is only counted (each kind cuts to its own limit).
constexpr std::size_t kUtf8PerCp437 = 3;
constexpr std::size_t kTextKept = kUtf8PerCp437 * wwiv::kMaxTextLength;
// Far more than any packet holds: reading a text stops here, and what was
// cut is told as more than the rest up to it.
constexpr std::uint64_t kTextBound = 64ull << 20;
// The setting that sends every text as it is, for vortelix and vxnet alike.
constexpr const char* kTextSetting = "VORTELIX_TEXT";
constexpr const char* kRawText = "raw";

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
    std::uint64_t total = 0;  // as many as the source held, up to kTextBound
    bool past_bound = false;  // counting stopped at kTextBound: the source holds more
};

// Reads until the end, keeping the first kTextKept bytes and counting the
// rest up to kTextBound, so that a huge text costs no memory nor a source
// without end (/dev/zero) time; with a known size, reading stops once
// kTextKept bytes are in. read gives 0 at the end.
Text read_kept(const std::function<std::size_t(char*, std::size_t)>& read,
               std::optional<std::uint64_t> known_size = std::nullopt) {
    Text text;
    std::string chunk(kReadChunk, '\0');
    while (!(known_size && text.bytes.size() == kTextKept)) {
        if (!known_size && text.total >= kTextBound) {
            text.past_bound = true;
            break;
        }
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

std::optional<Text> text_from_open_file(const std::string& name, os::File& file) {
    if (!file.is_open()) {
        complain(printable(name) + " " + os::cannot_open_text(file.error()) + "; nothing was sent");
        return std::nullopt;
    }
    // A file's size is known: the part that cannot be sent is not read.
    const std::int64_t length = file.length().value;
    return read_kept(
        [&file](char* buffer, std::size_t size) { return file.read(buffer, size).value; },
        length >= 0 ? std::optional<std::uint64_t>(length) : std::nullopt);
}

// The text's file, opened once and read through that opening only, a pipe
// or device as well (/dev/null, a shell's <(...)): waited for, as a lock
// is, when nothing writes to it yet, and read no further than kTextBound.
std::optional<Text> text_from_file(const std::string& name, const std::string& path) {
    os::File file = os::open_source(path);
    if (!file.is_open())
        return text_from_open_file(name, file);
    const os::SourceText read = os::read_source(
        file, kTextKept, kTextBound, os::kLockPatience,
        [&] { complain("Waiting for " + printable(name) + ", which nothing writes to yet..."); });
    if (read.timed_out) {
        complain("nothing came from " + printable(name) + " within " +
                 std::to_string(os::kLockPatience.count()) + " seconds; nothing was sent");
        return std::nullopt;
    }
    if (read.error) {
        complain(printable(name) + " " + os::cannot_read_text(read.error) + "; nothing was sent");
        return std::nullopt;
    }
    return Text{read.bytes, read.total, read.past_bound};
}

// The sysop's editor on an empty file in a folder of its own.
std::optional<Text> text_from_editor() {
    os::PrivateFolder folder;
    if (!folder.notice().empty())
        complain(folder.notice());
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

// A sub's --host as a number, before anything is read: 0 when unset;
// nothing when it cannot be one (it has been said why).
std::optional<std::uint16_t> typed_host(const SendRequest& request) {
    if (request.host.empty())
        return 0;
    const std::optional<std::uint16_t> given = number_from_1(request.host);
    if (!given)
        complain("--host " + printable(request.host) + ": not a node number from 1 to 65535");
    return given;
}

std::string not_a_subtype(const SendRequest& request) {
    return "--sub " + printable(request.sub) + ": not a subtype, 1 to " +
           std::to_string(wwiv::kMaxSubtypeLength) + " letters and digits";
}

// A post's or a sub request's --sub and --host, before anything is read.
// A post's --sub may be an FTN area's tag, which only the network tells; one
// that can be neither is said now. Nothing when they cannot be used (it has
// been said why).
std::optional<std::uint16_t> sub_and_host(const SendRequest& request, wwiv::Addressing addressing) {
    const bool subtype = wwiv::valid_subtype(request.sub, wwiv::SubtypeKind::alphanumeric);
    if (addressing == wwiv::Addressing::sub_request && !subtype) {
        complain(not_a_subtype(request));
        return std::nullopt;
    }
    if (!subtype && !wwiv::valid_area_tag(request.sub)) {
        complain("--sub " + printable(request.sub) + ": neither a subtype (1 to " +
                 std::to_string(wwiv::kMaxSubtypeLength) +
                 " letters and digits) nor an FTN area's tag (1 to " +
                 std::to_string(wwiv::kMaxAreaTagLength) + " characters, no blank, / or \\)");
        return std::nullopt;
    }
    return typed_host(request);
}

// The request as the network chosen takes it: a post on an FTN network is
// an echo post, and what only the one or the other has is refused. False
// when it cannot go (it has been said why).
bool as_the_network_takes_it(wwiv::TrafficRequest& traffic, const SendRequest& request,
                             const wwiv::NetworkRecord& network) {
    if (traffic.kind != wwiv::Kind::post)
        return true;
    if (network.type.is(wwiv::NetworkType::ftn)) {
        traffic.kind = wwiv::Kind::echomail;
        if (!request.host.empty()) {
            complain("--host " + printable(request.host) +
                     ": an echo post goes to its area's uplinks, not to a host");
            return false;
        }
        return true;
    }
    if (!request.to_name.empty()) {
        complain("--to " + printable(request.to_name) +
                 ": a post's addressee is named on an FTN network only");
        return false;
    }
    if (!wwiv::valid_subtype(request.sub, wwiv::SubtypeKind::alphanumeric)) {
        complain(not_a_subtype(request));
        return false;
    }
    return true;
}

// A refusal of the plan as vxnet says it, after "vxnet: ": begun in small
// letters unless it begins with a name; what a forced send would do.
std::string said(const wwiv::Refusal& refusal) {
    std::string text = visible(refusal.sentence, style().utf8);
    if (!refusal.begins_with_name)
        text = small_first(std::move(text));
    if (!refusal.given.empty())
        text = "--to " + printable(refusal.given) + ": " + text;
    return text;
}

std::string refused_text(const wwiv::Refusal& refusal) {
    if (refusal.part == wwiv::Part::title)
        return said(refusal) + " (--title)";
    return said(refusal) + "; nothing was sent" +
           (refusal.forceable ? " (--force sends anyway)" : "") +
           (refusal.mailable ? " (--by-mail e-mails its sysop instead)" : "");
}

std::string warning_text(const wwiv::Refusal& warning) {
    return "warning: " + said(warning) + (warning.forceable ? "; sent anyway (--force)" : "");
}

// "USER@NODE", "#USER@NODE", "NAME@NODE" or "NAME@Z:N/F"; the address after
// the last '@'. Nothing when it is none of them (it has been said why).
std::optional<wwiv::Recipient> parse_target(const std::string& given, TextConversion& conversion) {
    wwiv::Recipient target;
    target.given = given;
    const std::size_t at = given.rfind('@');
    const std::string_view user =
        at == std::string::npos ? std::string_view{} : std::string_view(given).substr(0, at);
    const std::string_view address =
        at == std::string::npos ? std::string_view{} : std::string_view(given).substr(at + 1);
    if (address.find(':') != std::string_view::npos) {
        const std::optional<wwiv::FtnAddress> ftn = wwiv::parse_ftn_address(address);
        if (!ftn) {
            const std::string problem = wwiv::ftn_number_problem(address);
            complain(
                "--to " + printable(given) + ": " +
                (problem.empty() ? "not NAME@ZONE:NET/NODE or NAME@ZONE:NET/NODE.POINT" : problem));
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
        target.ftn = *ftn;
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

// The request as typed: its addressees, sub and host, title and a line's
// text, each made what WWIV stores and checked as far as it can be without
// the BBS. Nothing when one cannot be used (it has been said why).
struct Typed {
    wwiv::TrafficRequest traffic;
    std::string line;
};

std::optional<Typed> typed_request(const SendRequest& request, TextConversion& conversion) {
    const wwiv::PacketKind& kind = wwiv::packet_kind(request.kind);
    const wwiv::Addressing addressing = kind.addressing;
    const bool mailing =
        addressing == wwiv::Addressing::every_user || addressing == wwiv::Addressing::every_node;
    // A post and a sub request are addressed by the sub (--sub, --host),
    // never by an addressee's --to.
    const bool by_sub =
        addressing == wwiv::Addressing::sub_and_host || addressing == wwiv::Addressing::sub_request;
    if (!by_sub && (mailing ? !request.to.empty() : request.to.empty())) {
        complain(std::string(mailing ? "--all-users and --all-sysops take no --to"
                                     : "--to is needed, or for e-mail --all-users or "
                                       "--all-sysops") +
                 " (vxnet --help tells more)");
        return std::nullopt;
    }
    Typed typed;
    typed.traffic.kind = request.kind;
    typed.traffic.force = request.force;
    for (const std::string& to : request.to) {
        if (request.kind != wwiv::Kind::email) {
            const std::optional<wwiv::Addressee> parsed = parse_addressee(to);
            if (!parsed) {
                complain("--to " + printable(to) +
                         ": not USER@NODE, with a user and a node number from 1 to 65535");
                return std::nullopt;
            }
            wwiv::Recipient& recipient = typed.traffic.to.emplace_back();
            recipient.kind = request.kind;
            recipient.to = *parsed;
            recipient.given = to;
            continue;
        }
        std::optional<wwiv::Recipient> target = parse_target(to, conversion);
        if (!target)
            return std::nullopt;
        typed.traffic.to.push_back(std::move(*target));
    }
    const std::optional<Arguments> args = kind_arguments(kind, request, conversion);
    if (!args)
        return std::nullopt;
    typed.traffic.title = args->title;
    typed.line = args->line;
    if (by_sub) {
        const std::optional<std::uint16_t> host = sub_and_host(request, addressing);
        if (!host)
            return std::nullopt;
        typed.traffic.sub = request.sub;
        typed.traffic.host = *host;
        typed.traffic.by_mail = request.by_mail;
    }
    if (!request.to_name.empty()) {
        const std::optional<std::string> to =
            conversion.convert(request.to_name, "the name", wwiv::TextPlace::line);
        if (!to)
            return std::nullopt;
        typed.traffic.to_name = *to;
    }
    for (const wwiv::Refusal& refusal : wwiv::request_refusals(typed.traffic)) {
        complain(refused_text(refusal));
        return std::nullopt;
    }
    return typed;
}

// The plan on the network chosen, its warnings said; nothing when it is
// refused (each refusal said).
std::optional<wwiv::Plan> planned(const wwiv::Configuration& config, int network,
                                  const wwiv::TrafficRequest& request) {
    const wwiv::Planned planned = wwiv::plan_traffic(
        {config, network, config.networks.records[static_cast<std::size_t>(network)].name},
        request);
    for (const wwiv::Refusal& refusal : planned.refusals)
        complain(refused_text(refusal));
    if (!planned.plan)
        return std::nullopt;
    for (const wwiv::Refusal& warning : planned.plan->warnings)
        complain(warning_text(warning));
    return planned.plan;
}

// The text of the send: a line as typed, or a message's from its file,
// standard input or the editor, made what WWIV stores. Nothing when there is
// none to send (it has been said why); exit_code says how it ends.
std::optional<Text> send_text(const wwiv::PacketKind& kind, const SendRequest& request,
                              std::string line, TextConversion& conversion, int& exit_code) {
    exit_code = kExitNotDone;
    if (kind.text_form == wwiv::TextForm::none)
        return Text{};
    if (kind.text_form == wwiv::TextForm::line) {
        const std::size_t size = line.size();
        return Text{std::move(line), size};
    }
    std::string what;
    std::optional<Text> message = message_text(request.file, what);
    if (!message || empty_refused(message->total, request))
        return std::nullopt;
    message = converted_message(std::move(*message), what, conversion);
    if (!message)
        exit_code = kExitUsage;
    return message;
}

// "P-0-3.NET: e-mail to #1 @5 on TestNet (123 bytes)", without the file.
std::string told_line(const wwiv::Publication::Told& told, const std::string& name) {
    return printable(told.described) + " " + told.network_word + " " + name + " (" +
           std::to_string(told.bytes) + " bytes)";
}

// What the sysop still has to do once it went.
void tell_notes(const wwiv::Plan& plan) {
    for (const wwiv::Refusal& note : plan.notes)
        complain(said(note));
}

// What would be written, packet by packet as vxnet dump shows them; a
// mailing to every user shows its first packet, the others differing in
// their user alone.
int show_dry_run(const wwiv::Plan& plan, const wwiv::Publication& out, const std::string& name) {
    say("would write " + std::to_string(out.packets.size()) +
        (out.packets.size() == 1 ? " packet" : " packets") + " to " + printable(plan.file) +
        " on " + name + "; nothing was written");
    const bool mailing =
        !plan.users.empty() || plan.kind->addressing == wwiv::Addressing::every_node;
    if (mailing)
        say(told_line(out.told.front(), name));
    tell_notes(plan);
    std::string bytes;
    const std::size_t shown = mailing ? 1 : out.packets.size();
    for (std::size_t i = 0; i < shown; ++i) {
        const auto head = wwiv::encode_header(out.packets[i].header);
        bytes.append(head.begin(), head.end());
        for (std::string_view piece : out.packets[i].pieces)
            bytes.append(piece);
    }
    const wwiv::PacketFile read = wwiv::read_packets(bytes);
    for (std::size_t i = 0; i < read.packets.size(); ++i)
        print_packet(read.packets[i], i + 1);
    return kExitDone;
}

int publish(const wwiv::Plan& plan, const wwiv::Publication& out, const std::string& name) {
    const os::Result<std::string> published = wwiv::append_packets(plan.file, out.packets);
    const std::string shown_file = printable(published.value);
    if (!published) {
        complain(shown_file + " could not be written: " + published.reason() +
                 "; nothing was sent");
        return kExitNotDone;
    }
    for (const wwiv::Publication::Told& told : out.told)
        say(shown_file + ": " + told_line(told, name));
    if (plan.kind->says_done)
        say(printable(plan.done()) + ": " + shown_file.substr(shown_file.find_last_of("/\\") + 1));
    tell_notes(plan);
    return kExitDone;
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
    const auto timestamp = static_cast<std::uint32_t>(os::unix_seconds());
    TextConversion conversion(request.raw);
    const std::optional<Typed> typed = typed_request(request, conversion);
    if (!typed)
        return kExitUsage;
    if (wwiv::packet_kind(request.kind).text_form == wwiv::TextForm::line &&
        empty_refused(typed->line.size(), request))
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
    wwiv::TrafficRequest traffic = typed->traffic;
    if (!as_the_network_takes_it(traffic, request, network))
        return kExitUsage;
    const wwiv::PacketKind& kind = wwiv::packet_kind(traffic.kind);

    // Every addressee is checked before anything is written or the editor runs.
    const std::optional<wwiv::Plan> plan = planned(*config, choice.number, traffic);
    if (!plan)
        return kExitNotDone;
    const std::optional<Text> text = send_text(kind, request, typed->line, conversion, failed);
    if (!text)
        return failed;
    conversion.tell();

    // The texts the packets' pieces point into live until the write.
    const std::string sysop = config->bbs.sysop_name();
    const wwiv::Publication out =
        wwiv::compose_plan(*plan, {.own_node = plan->own_node,
                                   .sysop_name = sysop,
                                   .text = text->bytes,
                                   .timestamp = timestamp,
                                   .written = os::local_time(os::unix_seconds()),
                                   .text_size = text->total});
    // What the packet could not hold of a message, read or not.
    if (out.cut != 0) {
        complain(std::string("the text was cut by ") + (text->past_bound ? "more than " : "") +
                 std::to_string(out.cut) + " bytes to fit a packet (" +
                 std::to_string(kind.length_limit) + " bytes at most)");
    }
    return request.dry_run ? show_dry_run(*plan, out, name) : publish(*plan, out, name);
}

}  // namespace cli
