// WWIV 5's own programs and BBS tree (the kit) as the judge of what Vortelix
// writes and reads: the kit found, its tree copied for one test, its programs
// run there, and what they leave read back through WWIV's own tools.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/tool_run.h"

namespace wwiv_kit {

// The kit's folder (with bin/ and bbs/): VORTELIX_WWIV_KIT, else
// ../shared/wwiv beside the source tree; nothing, and why, when it is not there.
struct Lookup {
    std::optional<std::string> folder;
    std::string problem;
};
Lookup find_kit();

// The base of every interop test: without a kit the test is skipped with the
// reason. It fails instead with CI=true in the environment, so that CI cannot
// pass without the kit, and when VORTELIX_WWIV_KIT names a folder without one.
class KitTest : public ::testing::Test {
  protected:
    void SetUp() override;
    const std::string& kit() const { return kit_; }

  private:
    std::string kit_;
};

// An e-mail in a mailbox, from `wwivutil email dump --all`.
struct Email {
    int number = -1;   // "Email #N"
    std::string from;  // as shown: "#1 (Sysop #1)@1 at network #0"
    std::string to;    // "#1 (Sysop #1)"
    std::string date;  // "Fri Dec 25 16:37:10 2026"
    std::string title;
    std::string text;  // the stored text, control lines and WWIV's ^Z included
};

// A post in a sub, from `wwivutil messages dump --all SUB`.
struct Post {
    int number = 0;    // "#N", from 1
    std::string from;  // "Sysop #1", "Other Sysop #1 @2"
    std::string date;
    std::string title;   // without the "[LOCAL]" mark
    bool local = false;  // written on this BBS, not received from the network
    std::string text;
};

// One record of data/smw.dat, where network2 stores the SSMs it delivers.
struct Ssm {
    std::uint16_t to_node = 0;  // 0 for this node
    std::uint16_t to_user = 0;
    std::string text;
};

// One packet as `wwivutil net dump` shows it.
struct DumpedPacket {
    std::uint16_t to_user = 0, to_node = 0;      // "destination: U@N"
    std::uint16_t from_user = 0, from_node = 0;  // "from: U@N"
    std::string type_name;                       // "main_type_email"
    std::string minor;                           // "0"
    std::uint16_t list_length = 0;
    std::string daten;  // asctime form in the run's time zone (UTC here)
    std::uint32_t length = 0;
    std::vector<std::uint16_t> list;  // "System List:"
    std::string text;                 // raw, its [^X] marks turned back into bytes
};

// WWIV's name of a main type ("main_type_email"), as wwivutil prints it;
// empty for a number it has no name for.
std::string wwiv_type_name(std::uint16_t main_type);

// A copy of the kit's bbs/ in a fresh temporary folder, writable, with the
// msgs/ folder that the kit's tree lacks (without it network2 cannot create
// the mailbox and sends every e-mail to dead.net). Everything runs with the
// tree's root as its current directory and TZ=UTC.
class Tree {
  public:
    explicit Tree(const std::string& kit);
    Tree(const Tree&) = delete;
    Tree& operator=(const Tree&) = delete;

    const std::string& root() const { return root_; }
    std::string path(std::string_view relative) const;
    std::string read(std::string_view relative) const;  // empty when missing
    void write(std::string_view relative, std::string_view bytes) const;
    bool exists(std::string_view relative) const;

    // Any program (vxnet, vxcfg) run from the root; env adds "NAME=value".
    tool_run::RunResult run_program(const std::string& program,
                                    const std::vector<std::string>& args,
                                    const std::vector<std::string>& env = {}) const;
    // One of the kit's programs (bin/<name>), run from the root.
    tool_run::RunResult run_kit(std::string_view name, const std::vector<std::string>& args) const;
    tool_run::RunResult network1(int net) const;
    tool_run::RunResult network2(int net) const;
    tool_run::RunResult wwivutil(const std::vector<std::string>& args) const;
    // peerdump --strict: exit 0 when WWIV's packet reader takes every packet
    // of the file whole.
    tool_run::RunResult peerdump(std::string_view relative) const;

    // Where "Run network files" and vxnet run find network1 and network2:
    // copies in the main directory, or the kit's bin/ first on PATH.
    void copy_network_programs_here() const;
    std::string path_to_kit() const;  // "PATH=<kit>/bin:<PATH>"

    // What WWIV's tools read back.
    std::vector<Email> mailbox() const;
    std::vector<Post> posts(std::string_view sub) const;
    std::vector<Ssm> ssms() const;
    // The traffic files of a network folder (relative to the root), sorted:
    // local.net, dead.net, s<N>.net and p*.net in any letter case.
    std::vector<std::string> traffic(std::string_view netdir) const;
    std::vector<DumpedPacket> net_dump(std::string_view relative) const;

  private:
    std::string kit_;
    tool_run::TempDir dir_;
    std::string root_;
};

// Whether a packet file as `vxnet dump --json` shows it (one element of its
// array) holds the same packets as wwivutil's dump: every header field, the
// node list and the text, which for types with lines is put together from
// vxnet's fields as WWIV writes it (SUBTYPE\0TITLE\0SENDER\r\nDATE\r\nBODY;
// a sub request's SUBTYPE\0, its reply's SUBTYPE\0 and code before the title).
::testing::AssertionResult same_packets(const nlohmann::json& vxnet_file,
                                        const std::vector<DumpedPacket>& wwiv);

// The rows vxnet queue --json gives for one file ("from": "1@5", "size", ...)
// against the packets wwivutil shows of it.
::testing::AssertionResult same_queue_rows(const std::vector<nlohmann::json>& rows,
                                           const std::vector<DumpedPacket>& wwiv);

}  // namespace wwiv_kit
