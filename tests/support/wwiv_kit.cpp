/*
 * Runs the programs of a WWIV installation on a private copy of its tree and turns what they print
 * into structs that tests can compare with vxnet's JSON. The fixture looks the installation up
 * first, and a test builds its Tree from the folder found. Runs go through one function that fixes
 * the working folder and environment; the dump readers cut the captured output at its rule lines,
 * read the header lines by key and undo the marks around control bytes. The comparison functions
 * at the end walk both packet lists in step and collect the fields that differ into one assertion
 * message.
 */
#include "support/wwiv_kit.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <sstream>
#include <tuple>

#include "wwiv/text/cp437.h"
#include "wwiv/tree/little_endian.h"

namespace wwiv_kit {

namespace fs = std::filesystem;

namespace {

// What a kit must hold for the suite: the programs it runs and the tree.
constexpr std::array<const char*, 5> kKitFiles = {"bin/network1", "bin/network2", "bin/wwivutil",
                                                  "bin/peerdump", "bbs/config.json"};

// Why folder is no kit; empty when it is one.
std::string kit_problem(const std::string& folder) {
    // Stops at the first file that fails, so the message names one path even when several are
    // missing.
    for (const char* file : kKitFiles) {
        const fs::path path = fs::path(folder) / file;
        // With an error_code the check gives false for a path that cannot be looked up, where the
        // other overload would throw out of the search for a kit.
        std::error_code ignored;
        if (!fs::is_regular_file(path, ignored))
            return path.string() + " is missing";
        // Only the entries under bin/ need the execute bit; bbs/config.json just has to be a
        // regular file.
        if (std::string_view(file).starts_with("bin/") && access(path.c_str(), X_OK) != 0)
            return path.string() + " cannot be run";
    }
    return {};
}

bool on_ci() {
    // The value has to be exactly "true": CI=1 or CI=TRUE counts as a run outside CI, where an
    // absent default kit skips the tests and does not fail them.
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::string_view(ci) == "true";
}

std::string utf8_of(std::string_view cp437) {
    std::string out;
    for (char c : cp437) {
        // Where char is signed, a byte from 0x80 up is negative and would pass the test below as
        // ASCII, so it is made unsigned first.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80)
            out += c;
        else
            wwiv::append_utf8(out, wwiv::cp437_to_unicode(byte));
    }
    return out;
}

std::string trimmed(std::string_view text) {
    // '\n' is not among the blanks dropped; callers pass single lines that have already lost
    // theirs. A text of nothing but blanks gives an empty string.
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    const std::size_t last = text.find_last_not_of(" \t\r");
    return std::string(text.substr(first, last - first + 1));
}

// The value after "key:" on a line (blanks around it dropped), when the line,
// blanks in front dropped, starts with the key.
std::optional<std::string> field(std::string_view line, std::string_view key) {
    const std::string text = trimmed(line);
    // The colon must follow the key at once and case counts, so "from" matches neither "from_node:
    // 1" nor "From: Sysop". A line with nothing after its colon still matches and gives an empty
    // value, not nullopt.
    if (!std::string_view(text).starts_with(key) || text.size() <= key.size() ||
        text[key.size()] != ':')
        return std::nullopt;
    // Only the colon after the key is skipped, so those inside the value stay: "date: Fri Dec 25
    // 16:37:53 2026" keeps its whole time.
    return trimmed(std::string_view(text).substr(key.size() + 1));
}

// wwivutil shows control bytes as [^@]..[^Z] (but LF and CR as they are),
// ESC as [ESC] and 28-31 as [#] around the byte itself.
std::string unmarked(std::string_view shown) {
    std::string out;
    for (std::size_t i = 0; i < shown.size();) {
        const std::string_view rest = shown.substr(i);
        if (rest.size() >= 4 && rest[0] == '[' && rest[1] == '^' && rest[3] == ']' &&
            rest[2] >= '@' && rest[2] <= 'Z') {
            // The letter's distance from '@' is the byte: "[^A]" gives 0x41 - 0x40 = 1, "[^@]"
            // gives NUL.
            out += static_cast<char>(rest[2] - '@');
            i += 4;
        } else if (rest.starts_with("[ESC]")) {
            out += '\x1b';
            i += 5;
        } else if (rest.size() >= 4 && rest[0] == '[' && rest[1] == '#' && rest[3] == ']' &&
                   rest[2] >= '\x1c' && rest[2] <= '\x1f') {
            out += rest[2];
            i += 4;
        } else {
            // A '[' that opens no mark is copied alone and the scan moves on by one, so a mark
            // starting right behind it is still recognised.
            out += rest[0];
            ++i;
        }
    }
    return out;
}

// The output cut at its rule lines (a line of at least 20 of the character),
// each piece with its lines' '\n'; the piece after the last rule too.
std::vector<std::string> pieces(std::string_view out, char rule) {
    // Starts with one empty piece and adds one per rule, so n rules give n + 1 pieces, empty ones
    // included. The dump readers rely on this: they pick header and text by position, and a
    // dropped empty text would shift whatever follows it.
    std::vector<std::string> result(1);
    while (!out.empty()) {
        const std::size_t end = out.find('\n');
        const std::string_view line = out.substr(0, end);
        // Shorter runs remain text, so a message may hold a line of up to 19 dashes without being
        // cut there.
        if (line.size() >= 20 && line.find_first_not_of(rule) == std::string_view::npos) {
            result.emplace_back();
        } else {
            // A last line without '\n' is kept without one, so a piece holds just the bytes that
            // stood between its rules.
            result.back() += line;
            if (end != std::string_view::npos)
                result.back() += '\n';
        }
        if (end == std::string_view::npos)
            break;
        out.remove_prefix(end + 1);
    }
    return result;
}

std::vector<std::string> lines_of(std::string_view text) {
    std::vector<std::string> lines;
    std::istringstream in{std::string(text)};
    // getline drops the '\n' but leaves a '\r' in place, and a '\n' at the very end of the text
    // does not add an empty line.
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The text piece of a dump, without the line end (or ends) the dump adds.
std::string stored_text(std::string piece, std::size_t added_ends) {
    // Takes off at most added_ends line ends, so those of the message itself survive: "hi\n\n\n"
    // with 2 gives "hi\n". This comes before the marks are undone, so that a line end written as a
    // mark is not taken for one the dump added.
    for (std::size_t i = 0; i < added_ends && !piece.empty() && piece.back() == '\n'; ++i)
        piece.pop_back();
    return unmarked(piece);
}

// "U@N"
std::pair<std::uint16_t, std::uint16_t> address(const std::string& text) {
    // The user stands before the '@' and the node after it: "1@20" gives {1, 20}. Text without an
    // '@' gives {0, 0}; a part that does not start with a number makes stoul throw.
    const std::size_t at = text.find('@');
    if (at == std::string::npos)
        return {0, 0};
    return {static_cast<std::uint16_t>(std::stoul(text.substr(0, at))),
            static_cast<std::uint16_t>(std::stoul(text.substr(at + 1)))};
}

std::string asctime_utc(std::uint32_t seconds) {
    const std::time_t when = seconds;
    std::tm parts{};
    // UTC, to agree with the TZ=UTC that run_program() gives the programs; the result is compared
    // as text with the dump's "daten". A 32-bit time ends in 2106, so the 26 bytes asctime_r
    // writes fit the buffer, and its closing '\n' is removed below.
    gmtime_r(&when, &parts);
    char buffer[32];
    std::string line = asctime_r(&parts, buffer);
    while (!line.empty() && line.back() == '\n')
        line.pop_back();
    return line;
}

// A run of a wwivutil dump that must succeed; a failure is reported.
std::string dump_output(const tool_run::RunResult& run, std::string_view what) {
    // ADD_FAILURE marks the test as failed but does not leave the function, so the caller still
    // parses whatever was printed before the program stopped.
    if (run.exit_code != 0)
        ADD_FAILURE() << what << " exited with " << run.exit_code << ":\n" << run.out << run.err;
    return run.out;
}

// VORTELIX_WWIV_KIT when set and not empty.
const char* named_kit() {
    const char* named = std::getenv("VORTELIX_WWIV_KIT");
    return named != nullptr && *named != '\0' ? named : nullptr;
}

// Where the kit really is. Its programs are started as the tools start any
// program, and as root a link on the way to them (a ../shared that is a link
// in /tmp) is one root rightly does not trust.
std::string real_folder(const std::string& folder) {
    std::error_code error;
    const std::filesystem::path real = std::filesystem::canonical(folder, error);
    // When the path cannot be resolved, the folder is used as it was given.
    return error ? folder : real.string();
}

}  // namespace

Lookup find_kit() {
    // A named kit settles the search either way: if it has a problem, the default place is not
    // tried, so a mistyped path cannot end in a run against another kit.
    if (const char* named = named_kit()) {
        const std::string problem = kit_problem(named);
        if (problem.empty())
            return {real_folder(named), {}};
        return {std::nullopt,
                "VORTELIX_WWIV_KIT=" + std::string(named) + " is no WWIV kit: " + problem};
    }
    const std::string beside = VORTELIX_WWIV_KIT_DEFAULT;
    const std::string problem = kit_problem(beside);
    if (problem.empty())
        return {real_folder(beside), {}};
    return {std::nullopt, "no WWIV kit at " + beside + " (" + problem +
                              "); set VORTELIX_WWIV_KIT=DIR to run the interop suite"};
}

void KitTest::SetUp() {
    const Lookup found = find_kit();
    if (found.folder) {
        kit_ = *found.folder;
        return;
    }
    // A kit named outright must be there; so must the one CI puts beside the clone.
    if (on_ci() || named_kit() != nullptr)
        FAIL() << found.problem;
    // FAIL and GTEST_SKIP both return from SetUp, and GoogleTest then leaves out the test body, so
    // tests of this fixture do not run without a kit.
    GTEST_SKIP() << found.problem;
}

std::string wwiv_type_name(std::uint16_t main_type) {
    // The index is the main type, so the empty entries at 0 and 21 to 25 must stay to keep later
    // names in place: main_type_new_post is 26. Numbers past the end, from 29 up, give an empty
    // name as well.
    static constexpr std::array<const char*, 29> kNames = {
        "",
        "main_type_net_info",
        "main_type_email",
        "main_type_post",
        "main_type_file",
        "main_type_pre_post",
        "main_type_external",
        "main_type_email_name",
        "main_type_net_edit",
        "main_type_sub_list",
        "main_type_extra_data",
        "main_type_group_bbslist",
        "main_type_group_connect",
        "main_type_group_binkp",
        "main_type_group_info",
        "main_type_ssm",
        "main_type_sub_add_req",
        "main_type_sub_drop_req",
        "main_type_sub_add_resp",
        "main_type_sub_drop_resp",
        "main_type_sub_list_info",
        "",
        "",
        "",
        "",
        "",
        "main_type_new_post",
        "main_type_new_external",
        "main_type_game_pack",
    };
    return main_type < kNames.size() ? kNames[main_type] : "";
}

// ---------------------------------------------------------------------------

Tree::Tree(const std::string& kit) : kit_(kit), root_(dir_ / "bbs") {
    fs::copy(fs::path(kit) / "bbs", root_, fs::copy_options::recursive);
    // The kit is read-only; the copy is the test's own.
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add);
    // The walk hands out a folder before it opens it, so each folder gets its owner bits in time
    // for its contents to be read. The bits are added to those present, which leaves an execute
    // bit on a file alone.
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root_)) {
        fs::permissions(entry.path(),
                        entry.is_directory() ? fs::perms::owner_all
                                             : fs::perms::owner_read | fs::perms::owner_write,
                        fs::perm_options::add);
    }
    // A msgs folder that came with the copy is left as it is; create_directory reports no error
    // for one already there.
    fs::create_directory(path("msgs"));
}

std::string Tree::path(std::string_view relative) const {
    return root_ + "/" + std::string(relative);
}

std::string Tree::read(std::string_view relative) const {
    // The bytes are copied by range, not as a C string, so NULs inside a file survive; ssms()
    // needs that to find its fixed offsets.
    const std::vector<std::uint8_t> bytes = tool_run::read_bytes(path(relative));
    return std::string(bytes.begin(), bytes.end());
}

void Tree::write(std::string_view relative, std::string_view bytes) const {
    tool_run::write_text(path(relative), std::string(bytes));
}

bool Tree::exists(std::string_view relative) const {
    std::error_code ignored;
    return fs::exists(path(relative), ignored);
}

tool_run::RunResult Tree::run_program(const std::string& program,
                                      const std::vector<std::string>& args,
                                      const std::vector<std::string>& env) const {
    tool_run::RunOptions options;
    options.cwd = root_;
    // Fixed zone and locale keep the printed dates and characters the same on every machine; the
    // variables unset below would otherwise come in from whoever runs the tests.
    options.set_env = {"TZ=UTC", "LC_ALL=C.UTF-8"};
    options.set_env.insert(options.set_env.end(), env.begin(), env.end());
    options.unset_env = {"WWIV_DIR", "VISUAL", "EDITOR", "NO_COLOR", "LANG"};
    return tool_run::run(program, args, options);
}

tool_run::RunResult Tree::run_kit(std::string_view name,
                                  const std::vector<std::string>& args) const {
    return run_program(kit_ + "/bin/" + std::string(name), args);
}

tool_run::RunResult Tree::network1(int net) const {
    // The network's number is passed with a dot in front, so net 0 becomes ".0". The result is
    // returned unjudged: unlike with the dumps, checking the exit code is left to the caller.
    return run_kit("network1", {"." + std::to_string(net)});
}

tool_run::RunResult Tree::network2(int net) const {
    return run_kit("network2", {"." + std::to_string(net)});
}

tool_run::RunResult Tree::wwivutil(const std::vector<std::string>& args) const {
    return run_kit("wwivutil", args);
}

tool_run::RunResult Tree::peerdump(std::string_view relative) const {
    return run_kit("peerdump", {"--strict", path(relative)});
}

void Tree::copy_network_programs_here() const {
    // copy_file without options throws when the target exists, so this can be called once per
    // tree.
    for (const char* program : {"network1", "network2"})
        fs::copy_file(kit_ + "/bin/" + program, path(program));
}

std::string Tree::path_to_kit() const {
    // The kit's bin comes first, so its programs are found ahead of others with the same names.
    // With PATH unset no colon is added, since an empty entry would mean the current folder.
    const char* path = std::getenv("PATH");
    return "PATH=" + kit_ + "/bin" + (path != nullptr ? ":" + std::string(path) : "");
}

std::vector<Email> Tree::mailbox() const {
    const std::vector<std::string> parts =
        pieces(dump_output(wwivutil({"email", "dump", "--all"}), "wwivutil email dump"), '-');
    // The count, then a header and a text for each e-mail.
    std::vector<Email> mail;
    // Headers sit at the odd positions with their text right behind. Two e-mails give five pieces,
    // read at 1 and 3; a sixth, left by a closing rule, has no partner and is passed over.
    for (std::size_t i = 1; i + 1 < parts.size(); i += 2) {
        Email email;
        for (const std::string& line : lines_of(parts[i])) {
            if (line.starts_with("Email #"))
                email.number = std::stoi(line.substr(7));
            if (auto value = field(line, "From"))
                email.from = *value;
            if (auto value = field(line, "To"))
                email.to = *value;
            if (auto value = field(line, "date"))
                email.date = *value;
            // Cut by hand because field() would also trim blanks that belong to the title; 7 is
            // the length of "title: ".
            if (line.starts_with("title: "))
                email.title = line.substr(7);
        }
        email.text = stored_text(parts[i + 1], 1);
        mail.push_back(email);
    }
    return mail;
}

std::vector<Post> Tree::posts(std::string_view sub) const {
    const std::vector<std::string> parts =
        pieces(dump_output(wwivutil({"messages", "dump", "--all", std::string(sub)}),
                           "wwivutil messages dump"),
               '-');
    std::vector<Post> list;
    for (std::size_t i = 1; i + 1 < parts.size(); i += 2) {
        Post post;
        for (const std::string& line : lines_of(parts[i])) {
            // "#1     From: Sysop #1            date: Fri Dec 25 16:37:53 2026"
            const std::size_t from = line.find("From: ");
            const std::size_t date = line.find("date: ");
            if (line.starts_with("#") && from != std::string::npos && date != std::string::npos) {
                post.number = std::stoi(line.substr(1));
                // 6 is the length of "From: " and of "date: ". The piece between them includes the
                // padding in front of "date: ", which trimmed() removes, leaving "Sysop #1" in the
                // line above.
                post.from = trimmed(line.substr(from + 6, date - from - 6));
                post.date = trimmed(line.substr(date + 6));
            }
            if (line.starts_with("title: ")) {
                post.title = line.substr(7);
                constexpr std::string_view kLocal = "[LOCAL]";
                // The dump's marker is turned into a flag and taken off the title: "Hello[LOCAL]"
                // becomes local with the title "Hello".
                post.local = post.title.ends_with(kLocal);
                if (post.local)
                    post.title.resize(post.title.size() - kLocal.size());
            }
        }
        post.text = stored_text(parts[i + 1], 1);
        list.push_back(post);
    }
    return list;
}

std::vector<Ssm> Tree::ssms() const {
    // 85 bytes each: the text (81, NUL-terminated), then tosys and touser.
    constexpr std::size_t kRecord = 85;
    const std::string bytes = read("data/smw.dat");
    std::vector<Ssm> list;
    // A record cut short at the end of the file is ignored: 200 bytes give the records at 0 and
    // 85, and the last 30 are left.
    for (std::size_t at = 0; at + kRecord <= bytes.size(); at += kRecord) {
        const auto u16 = [&](std::size_t offset) { return wwiv::le16(bytes, at + offset); };
        const std::string text = bytes.substr(at, 81);
        // The text ends at its first NUL, since bytes behind it in the 81 are no part of it;
        // without a NUL, find gives npos and all 81 are taken.
        list.push_back({u16(81), u16(83), text.substr(0, text.find('\0'))});
    }
    return list;
}

std::vector<std::string> Tree::traffic(std::string_view netdir) const {
    std::vector<std::string> found;
    for (const std::string& name : tool_run::list_dir(path(netdir))) {
        std::string lower = name;
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const bool packet_file = lower.starts_with("p") && lower.ends_with(".net");
        // The first character after the 's' that is no digit must be the dot of ".net": in
        // "s12.net" it is at 3, which is 7 - 4, while "s1a.net" stops at 2. The size test keeps
        // out "s.net", which has no number. Unlike packet files, these names must be in lower
        // case.
        const bool next_hop = name.size() > 5 && name.starts_with("s") && name.ends_with(".net") &&
                              name.find_first_not_of("0123456789", 1) == name.size() - 4;
        if (packet_file || next_hop || name == "local.net" || name == "dead.net")
            found.push_back(name);
    }
    return found;
}

std::vector<DumpedPacket> Tree::net_dump(std::string_view relative) const {
    const std::vector<std::string> parts =
        pieces(dump_output(wwivutil({"net", "dump", path(relative)}), "wwivutil net dump"), '=');
    // For each packet: its number, the header, "Raw Packet Text:", the text.
    std::vector<DumpedPacket> packets;
    // No count comes first here, so packets start at piece 0 and take four each; the header is the
    // second and the text the fourth. An incomplete group at the end is left out.
    for (std::size_t i = 0; i + 3 < parts.size(); i += 4) {
        DumpedPacket packet;
        for (const std::string& line : lines_of(parts[i + 1])) {
            if (auto value = field(line, "destination"))
                std::tie(packet.to_user, packet.to_node) = address(*value);
            if (auto value = field(line, "from"))
                std::tie(packet.from_user, packet.from_node) = address(*value);
            if (auto value = field(line, "type")) {
                // "(main_type_email/0)"
                const std::string inside = value->substr(1, value->size() - 2);
                // Splits at the last slash: "main_type_email/0" gives the name "main_type_email"
                // and the minor type "0". Without a slash the whole is the name and minor is left
                // untouched.
                const std::size_t slash = inside.rfind('/');
                packet.type_name = inside.substr(0, slash);
                if (slash != std::string::npos)
                    packet.minor = inside.substr(slash + 1);
            }
            if (auto value = field(line, "list_len"))
                packet.list_length = static_cast<std::uint16_t>(std::stoul(*value));
            if (auto value = field(line, "daten"))
                packet.daten = *value;
            if (auto value = field(line, "length"))
                packet.length = static_cast<std::uint32_t>(std::stoul(*value));
            if (auto value = field(line, "System List")) {
                std::istringstream nodes(*value);
                // Reads numbers parted by blanks and stops at the first thing that is not one; an
                // empty value leaves the list empty.
                for (unsigned node; nodes >> node;)
                    packet.list.push_back(static_cast<std::uint16_t>(node));
            }
        }
        // The dump ends each text with two line ends of its own.
        packet.text = stored_text(parts[i + 3], 2);
        packets.push_back(packet);
    }
    return packets;
}

// ---------------------------------------------------------------------------

namespace {

// Ours beside wwivutil's, packet by packet: compare(i, differ) holds packet
// i's fields to it, differ naming each that differs.
template <typename Compare>
::testing::AssertionResult packet_by_packet(std::size_t ours, const std::vector<DumpedPacket>& wwiv,
                                            const char* gives, Compare compare) {
    // The loop below indexes both sides with the same i, so unequal counts have to end the
    // comparison here.
    if (ours != wwiv.size()) {
        return ::testing::AssertionFailure()
               << "vxnet " << gives << " " << ours << " packets, wwivutil " << wwiv.size();
    }
    // Differences are gathered over all packets, so one failure message shows every field that is
    // off and not just the first.
    std::ostringstream differences;
    for (std::size_t i = 0; i < wwiv.size(); ++i) {
        const auto differ = [&](const char* what, const auto& vxnet_value, const auto& wwiv_value) {
            if (!(vxnet_value == wwiv_value)) {
                differences << "packet " << i << " " << what << ": vxnet "
                            << ::testing::PrintToString(vxnet_value) << ", wwivutil "
                            << ::testing::PrintToString(wwiv_value) << "\n";
            }
        };
        compare(i, differ);
    }
    if (!differences.str().empty())
        return ::testing::AssertionFailure() << differences.str();
    return ::testing::AssertionSuccess();
}

}  // namespace

::testing::AssertionResult same_queue_rows(const std::vector<nlohmann::json>& rows,
                                           const std::vector<DumpedPacket>& wwiv) {
    // The reverse of the address() used for parsing, which this lambda hides here: user 1 at node
    // 20 becomes "1@20".
    const auto address = [](unsigned user, unsigned node) {
        return std::to_string(user) + "@" + std::to_string(node);
    };
    return packet_by_packet(rows.size(), wwiv, "lists", [&](std::size_t i, const auto& differ) {
        const nlohmann::json& row = rows[i];
        const DumpedPacket& w = wwiv[i];
        differ("from", row.at("from").get<std::string>(), address(w.from_user, w.from_node));
        differ("to", row.at("to").get<std::string>(), address(w.to_user, w.to_node));
        differ("main_type", wwiv_type_name(row.at("main_type").get<std::uint16_t>()), w.type_name);
        // wwivutil's side is computed from its header fields: 24, two bytes for each 16-bit list
        // entry and the text's length. A list of 3 with a text of 100 gives 24 + 6 + 100 = 130.
        differ("size", row.at("size").get<std::size_t>(),
               std::size_t{24} + 2 * std::size_t{w.list_length} + w.length);
        // A row may leave out "list", which then counts as empty; the other keys are read with
        // at(), which throws when one is missing.
        differ("list", row.value("list", std::vector<std::uint16_t>{}), w.list);
    });
}

::testing::AssertionResult same_packets(const nlohmann::json& vxnet_file,
                                        const std::vector<DumpedPacket>& wwiv) {
    const nlohmann::json& ours = vxnet_file.at("packets");
    return packet_by_packet(ours.size(), wwiv, "shows", [&](std::size_t i, const auto& differ) {
        const nlohmann::json& packet = ours[i];
        const nlohmann::json& h = packet.at("header");
        const DumpedPacket& w = wwiv[i];
        // Read as unsigned and not as 16 bits, a JSON number of 65537 shows up as a difference
        // where a cut to 1 could match by accident.
        differ("to_node", h.at("to_node").get<unsigned>(), unsigned{w.to_node});
        differ("to_user", h.at("to_user").get<unsigned>(), unsigned{w.to_user});
        differ("from_node", h.at("from_node").get<unsigned>(), unsigned{w.from_node});
        differ("from_user", h.at("from_user").get<unsigned>(), unsigned{w.from_user});
        const auto main_type = h.at("main_type").get<std::uint16_t>();
        differ("main_type", wwiv_type_name(main_type), w.type_name);
        differ("minor_type", std::to_string(h.at("minor_type").get<unsigned>()), w.minor);
        differ("list_length", h.at("list_length").get<unsigned>(), unsigned{w.list_length});
        differ("timestamp", asctime_utc(h.at("timestamp").get<std::uint32_t>()), w.daten);
        differ("length", h.at("length").get<std::uint32_t>(), w.length);
        differ("list", packet.at("list").get<std::vector<std::uint16_t>>(), w.list);
        std::string text;
        // The JSON holds the leading parts of a packet's text as separate keys, while the dump has
        // the text in one run, so it is put together again in stored order. With subtype "GEN",
        // title "Hi", sender "Al", date "D" and text "x" it is GEN, NUL, Hi, NUL, Al, CR LF, D, CR
        // LF, x. The '\0' has to be a char: as a string literal it would append nothing.
        for (const char* lead : {"subtype", "to"}) {
            if (packet.contains(lead))
                text += packet.at(lead).get<std::string>() + '\0';
        }
        if (packet.contains("outcome_code"))
            text += static_cast<char>(packet.at("outcome_code").get<unsigned>());
        // A title implies a sender and a date; at() throws if either is absent.
        if (packet.contains("title")) {
            text += packet.at("title").get<std::string>() + '\0' +
                    packet.at("sender").get<std::string>() + "\r\n" +
                    packet.at("date").get<std::string>() + "\r\n";
        }
        text += packet.at("text").get<std::string>();
        // Only the dump's side is converted: JSON strings are UTF-8 already, while the dump's
        // bytes are code page 437.
        differ("text", text, utf8_of(w.text));
    });
}

}  // namespace wwiv_kit
