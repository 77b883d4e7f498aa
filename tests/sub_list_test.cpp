// The lists WWIV keeps beside a network's subs: the sub list WWIV's BBS
// reads to find a sub's host (subs.lst, subs.1 ...), and an FTN echo area's
// uplinks (n<TAG>.net), each read as WWIV reads it, on real files.
#include "wwiv/tree/sub_list.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/bbs_fixture.h"
#include "wwiv/tree/echo_area.h"

namespace {

using fixture::TempDir;

// One row of the table below: `what` names the row in a failure message, and `sub` holds every
// field the line should give.
struct LineCase {
    const char* what;
    std::string line;
    // Nothing: the line lists no sub.
    std::optional<wwiv::OfferedSub> sub;
};

TEST(SubListLine, EachLineIsReadAsWwivsBbsReadsIt) {
    // Worked hosts: 70001 is 65536 too many for 16 bits, so 4465 is kept, and -1 wraps to 65535.
    // The row with the 0 byte passes its length to std::string, because a plain literal would stop
    // at that byte and the row would test nothing.
    const LineCase cases[] = {
        {"subtype, host, flags, description", "TESTSUB 2 R Test sub for all",
         wwiv::OfferedSub{"TESTSUB", 2, "R", "Test sub for all"}},
        {"tabs and several flags", "GENCHAT\t12\tTRA\tGeneral chat",
         wwiv::OfferedSub{"GENCHAT", 12, "TRA", "General chat"}},
        {"blanks between subtype and host", "GENCHAT    12 G Chat",
         wwiv::OfferedSub{"GENCHAT", 12, "G", "Chat"}},
        // After the host's own blank, four more: no flags, all description.
        {"four blanks: a description alone", "OLDSUB 7     Old sub, no flags",
         wwiv::OfferedSub{"OLDSUB", 7, "", "Old sub, no flags"}},
        {"three blanks: still a word of flags", "OLDSUB 7    RT Flags after all",
         wwiv::OfferedSub{"OLDSUB", 7, "RT", "Flags after all"}},
        {"flags and no description", "TESTSUB 2 R", wwiv::OfferedSub{"TESTSUB", 2, "R", ""}},
        {"a CR LF line", "TESTSUB 2 R Sub\r", wwiv::OfferedSub{"TESTSUB", 2, "R", "Sub"}},
        {"the host's leading digits, in 16 bits", "BIG 70001x N Big",
         wwiv::OfferedSub{"BIG", 4465, "N", "Big"}},
        {"a form feed before the host, which atol passes over", "FEED \f12 N Fed",
         wwiv::OfferedSub{"FEED", 12, "N", "Fed"}},
        {"a negative host wraps", "NEG -1 R Neg", wwiv::OfferedSub{"NEG", 65535, "R", "Neg"}},
        // atol holds a number past 64 bits at LONG_MAX, whose 16 bits are 65535.
        {"a host past 64 bits", "HUGE 99999999999999999999 R Huge",
         wwiv::OfferedSub{"HUGE", 65535, "R", "Huge"}},
        {"the line ends at a 0 byte", std::string("ZERO 2 R Zero\0 more", 18),
         wwiv::OfferedSub{"ZERO", 2, "R", "Zero"}},
        {"a line starting with a blank", " TESTSUB 2 R Sub", std::nullopt},
        {"a line starting with a high byte", "\xE1SUB 2 R Sub", std::nullopt},
        {"an empty line", "", std::nullopt},
        {"no host", "TESTSUB", std::nullopt},
        {"nothing after the host", "TESTSUB 2", std::nullopt},
        {"a host of 0", "TESTSUB 0 R Sub", std::nullopt},
        {"a host that is no number", "TESTSUB host R Sub", std::nullopt},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<wwiv::OfferedSub> sub = wwiv::parse_sub_list_line(c.line);
        // This must be an ASSERT: the comparisons below read through both optionals, which is only
        // valid once they agree on holding a sub.
        ASSERT_EQ(sub.has_value(), c.sub.has_value());
        // Both are empty here, as the assertion above has shown, so the row is done.
        if (!sub)
            continue;
        EXPECT_EQ(sub->stype, c.sub->stype);
        EXPECT_EQ(sub->host, c.sub->host);
        EXPECT_EQ(sub->flags, c.sub->flags);
        EXPECT_EQ(sub->description, c.sub->description);
        // An R anywhere among the flags counts: "TRA" and "RT" take requests, "G", "N" and no
        // flags at all do not.
        EXPECT_EQ(sub->takes_requests(), c.sub->flags.find('R') != std::string::npos);
    }
}

class SubListFiles : public ::testing::Test {
  protected:
    // Only the folder is made, so each test starts with no list at all and writes just the files
    // it is about.
    void SetUp() override { fixture::make_directories(dir_ / "net"); }

    struct Seen {
        std::string stype;
        std::string file;
    };
    // Every sub listed, with the file it came from, and how the scan ended.
    std::vector<Seen> scan(wwiv::SubListScan& result, std::size_t stop_after = 0) {
        std::vector<Seen> seen;
        // The callback keeps the subs in the order the scan hands them over; `result` carries the
        // status back to the test.
        result = wwiv::scan_sub_list(
            dir_ / "net", [&](const wwiv::OfferedSub& sub, const std::string& file) {
                // Cuts the folder off the path. Without a slash, rfind gives npos, and npos + 1
                // wraps to 0, which keeps the whole name.
                seen.push_back({sub.stype, file.substr(file.rfind('/') + 1)});
                // False ends the scan. The sub is already stored at this point, so a `stop_after`
                // of 1 gives exactly one sub; 0 never stops it.
                return stop_after == 0 || seen.size() < stop_after;
            });
        return seen;
    }

    TempDir dir_;
};

TEST_F(SubListFiles, SubsLstThenEachNumberedListWhileTheNextOneIsThere) {
    // The remark stands between two subs to show that a line listing none is passed over and does
    // not end the file.
    fixture::write_text(dir_ / "net/subs.lst", "FIRST 2 R One\n; a remark\nSECOND 3 R Two\n");
    fixture::write_text(dir_ / "net/subs.1", "THIRD 5 R Three");  // no final newline
    fixture::write_text(dir_ / "net/subs.2", "FOURTH 5 R Four\n");
    // subs.3 missing: subs.4 is never read.
    fixture::write_text(dir_ / "net/subs.4", "FIFTH 5 R Five\n");
    wwiv::SubListScan result;
    const std::vector<Seen> seen = scan(result);
    EXPECT_EQ(result.status, wwiv::SubListScan::Status::ok);
    // Subtype and file are joined in one string, so a single comparison checks the order of the
    // subs and where each came from.
    std::vector<std::string> order;
    for (const Seen& s : seen)
        order.push_back(s.stype + " " + s.file);
    EXPECT_EQ(order, (std::vector<std::string>{"FIRST subs.lst", "SECOND subs.lst", "THIRD subs.1",
                                               "FOURTH subs.2"}));
    // Asked to stop, the scan stops there.
    EXPECT_EQ(scan(result, 1).size(), 1u);
}

TEST_F(SubListFiles, NoSubsLstIsNoListAndOnlyItsExactNameCounts) {
    // These two names differ only in letter case, so the test needs a file system that tells them
    // apart. subs.1 is there to show that a numbered list is not read without subs.lst.
    fixture::write_text(dir_ / "net/SUBS.LST", "FIRST 2 R One\n");
    fixture::write_text(dir_ / "net/subs.1", "SECOND 2 R Two\n");
    wwiv::SubListScan result;
    EXPECT_TRUE(scan(result).empty());
    EXPECT_EQ(result.status, wwiv::SubListScan::Status::none);
}

TEST_F(SubListFiles, ALongLineIsKeptShortAndWhatIsNoFileEndsTheList) {
    fixture::write_text(dir_ / "net/subs.lst",
                        "LONG 2 R " + std::string(1 << 20, 'x') + "\nNEXT 3 R Next\n");
    // A folder where subs.1 would be ends the list as a missing one does.
    fixture::make_directories(dir_ / "net/subs.1");
    fixture::write_text(dir_ / "net/subs.2", "LATER 5 R Later\n");
    std::vector<std::size_t> lengths;
    // Called directly because the fixture's scan() drops the description, whose length is what
    // matters here.
    const wwiv::SubListScan result =
        wwiv::scan_sub_list(dir_ / "net", [&](const wwiv::OfferedSub& sub, const std::string&) {
            lengths.push_back(sub.description.size());
            return true;
        });
    EXPECT_EQ(result.status, wwiv::SubListScan::Status::ok);
    // "LONG 2 R " takes 9 bytes of the part of the line that is kept, and the rest is description.
    // The 4 is "Next": the cut-off tail was skipped up to its newline and not taken for another
    // line. LATER adds no third length, as subs.2 lies behind the folder.
    EXPECT_EQ(lengths, (std::vector<std::size_t>{wwiv::kSubListLineKept - 9, 4}));
}

// ---------------------------------------------------------------------------
// An FTN echo area: its tag, and its uplinks in n<TAG>.net.

TEST(AreaTag, WwivsTagsUpToFortyCharactersWithoutABlankOrASlash) {
    // 40 and 41 characters stand on either side of the limit. A tab is refused like a blank, a
    // backslash like a slash, and a byte above 127 as well.
    const struct {
        std::string tag;
        bool valid;
    } cases[] = {
        {"FSX_GEN", true},
        {"MYSTIC_SUPPORT", true},
        {"fsx.gen-2!", true},
        {std::string(40, 'A'), true},
        {std::string(41, 'A'), false},
        {"", false},
        {"FSX GEN", false},
        {"FSX/GEN", false},
        {"FSX\\GEN", false},
        {"FSX\tGEN", false},
        {"FSX\xE1GEN", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(wwiv::valid_area_tag(c.tag), c.valid) << c.tag;
    // Only the letters change; the underscore, dot and digit stay as they are.
    EXPECT_EQ(wwiv::upper_case_as_typed("fsx_gen.2"), "FSX_GEN.2");
}

TEST(AreaUplinks, EachLineThatIsAnAddressIsAnUplink) {
    // Blanks around the address, a point, a domain and the CR of a CR LF line are all allowed.
    for (const char* line :
         {"21:1/200", "  21:1/200  ", "21:1/200.5", "21:1/200.0", "21:1/200@fidonet", "21:1/200\r"})
        EXPECT_TRUE(wwiv::uplink_line(line)) << line;
    // A node alone, a zone and net without a node, and two addresses on one line are all refused.
    for (const char* line : {"", "   ", "200", "21:1", "uplink", "21:1/200 21:1/300"})
        EXPECT_FALSE(wwiv::uplink_line(line)) << line;

    TempDir dir;
    fixture::make_directories(dir / "fido");
    // The blank line and the remark are not counted, and they do not end the reading either: the
    // address after them makes the count 2.
    fixture::write_text(dir / "fido/nFSX_GEN.net", "21:1/200\n\n# none\n21:2/300\n");
    wwiv::AreaUplinks uplinks = wwiv::read_area_uplinks(dir / "fido", "FSX_GEN");
    EXPECT_EQ(uplinks.status, wwiv::AreaUplinks::Status::ok);
    EXPECT_EQ(uplinks.count, 2u);
    // networkf opens the name as the tag spells it, and no other.
    uplinks = wwiv::read_area_uplinks(dir / "fido", "fsx_gen");
    EXPECT_EQ(uplinks.status, wwiv::AreaUplinks::Status::missing);
    // The path looked for is given even when nothing is there, so a message can name it.
    EXPECT_EQ(uplinks.file, dir / "fido/nfsx_gen.net");
    // A file that lists nobody is ok with a count of 0, which keeps it apart from a missing file.
    fixture::write_text(dir / "fido/nEMPTY.net", "\n  \n");
    uplinks = wwiv::read_area_uplinks(dir / "fido", "EMPTY");
    EXPECT_EQ(uplinks.status, wwiv::AreaUplinks::Status::ok);
    EXPECT_EQ(uplinks.count, 0u);
    // The slash would make the name nA/B.net, a path into another folder, so the tag is refused as
    // a name and not reported as a missing file.
    EXPECT_EQ(wwiv::read_area_uplinks(dir / "fido", "A/B").status,
              wwiv::AreaUplinks::Status::bad_name);
}

}  // namespace
