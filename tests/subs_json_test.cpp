// data/subs.json: the subs, the networks each is carried on, and the
// subtypes a sysop may type.
#include "wwiv/tree/subs_json.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/bbs_fixture.h"
#include "wwiv/tree/json_text.h"

namespace {

using fixture::TempDir;
using wwiv::Sub;
using wwiv::SubNet;

const std::string kFixtures = std::string(VORTELIX_SOURCE_DIR) + "/tests/fixtures/wwiv5";

// The tables in these tests fill a SubNet in this order: subtype, flags, network number, host,
// category. So {"1234", 3, 0, 3, 7} is subtype 1234 with flags 3 on network 0, hosted by node 3,
// in category 7. EXPECT is used throughout so that one run shows every field that differs.
void expect_net(const SubNet& actual, const SubNet& expected) {
    EXPECT_EQ(actual.stype, expected.stype);
    EXPECT_EQ(actual.flags, expected.flags);
    EXPECT_EQ(actual.net_num, expected.net_num);
    EXPECT_EQ(actual.host, expected.host);
    EXPECT_EQ(actual.category, expected.category);
}

// Compares the network entries in order, so the same entries in another order are a failure.
void expect_sub(const Sub& actual, const Sub& expected) {
    EXPECT_EQ(actual.name, expected.name);
    EXPECT_EQ(actual.filename, expected.filename);
    // The loop indexes both lists by the expected size, so a shorter actual list must stop here.
    // ASSERT only returns from this helper; the calling test goes on with its next sub.
    ASSERT_EQ(actual.nets.size(), expected.nets.size());
    for (std::size_t i = 0; i < expected.nets.size(); ++i) {
        SCOPED_TRACE(i);
        expect_net(actual.nets[i], expected.nets[i]);
    }
}

// The fixture is the kit's subs.json with three WWIVnet subs added, saved
// again by WWIV itself: `wwivutil subs import` added two echo areas of an
// FTN network (number 2) and rewrote the whole file.
const std::vector<Sub> kWrittenByWwiv = {
    {"General", "GENERAL", {}},
    {"Hosted Here", "HOSTED", {{"HostSub", 0, 0, 0, 0}}},
    {"Remote Sub", "REMOTE", {{"TESTSUB", 0, 0, 2, 0}}},
    {"Two Nets", "TWONETS", {{"1234", 3, 0, 3, 7}, {"OTHER", 0, 1, 0, 0}}},
    {"General chat", "fsx_gen", {{"FSX_GEN", 0, 2, 32765, 0}}},
    {"Long one", "longareaname", {{"LONGAREANAME", 0, 2, 32765, 0}}},
};

TEST(SubsJson, ReadsTheFileWwivWrote) {
    const wwiv::SubsJsonResult result =
        wwiv::parse_subs_json(fixture::read_text(kFixtures + "/subs.json"));
    // The value may be read only after a good result, so a failure ends the test here and shows
    // the parser's message.
    ASSERT_TRUE(result.ok()) << result.error;
    // Checked before the loop, which indexes the parsed list by the size of the expected one.
    ASSERT_EQ(result.value->size(), kWrittenByWwiv.size());
    for (std::size_t i = 0; i < kWrittenByWwiv.size(); ++i) {
        SCOPED_TRACE(kWrittenByWwiv[i].name);
        expect_sub((*result.value)[i], kWrittenByWwiv[i]);
    }
}

// Wraps the text of the array's elements in a whole file. The argument may be several elements
// with commas between them, or something that is no sub at all, as in `good + ", 7"`.
std::string subs_with(const std::string& subs) {
    return R"({"version": 1, "subs": [)" + subs + "]}";
}

// Puts one network entry into an otherwise correct sub named N. A fault in the entry is therefore
// reported at subs[0].nets[0], mostly with (the sub "N") after it.
std::string sub_with_net(const std::string& net) {
    return subs_with(R"({"name": "N", "filename": "F", "nets": [)" + net + "]}");
}

TEST(SubsJson, FieldsAreKeptAsWwivKeepsThem) {
    // These bytes are not valid UTF-8, which JSON text normally has to be. The reader must let
    // them through unchanged, or a name typed on the board would be refused or altered.
    const std::string cp437 = "Caf\x82 \xC9\xCD\xBB";
    struct Case {
        const char* what;
        std::string text;
        Sub expected;
    };
    // Flags are held as 32 unsigned bits, so a written -1 becomes 0xFFFFFFFF, the same bits. A
    // network number and a category keep their sign: -1 and -2 come back as they were. The long
    // echo tag shows that reading does not apply the length limit valid_subtype sets for typed
    // subtypes.
    const Case cases[] = {
        {"no nets", subs_with(R"({"name": "A", "filename": "B"})"), {"A", "B", {}}},
        {"code page 437 kept byte for byte",
         subs_with(R"({"name": ")" + cp437 + R"(", "filename": "x", "nets": []})"),
         {cp437, "x", {}}},
        {"flags and category may be left out",
         sub_with_net(R"({"stype": "S", "net_num": 1, "host": 5})"),
         {"N", "F", {{"S", 0, 1, 5, 0}}}},
        {"a host written unsigned",
         sub_with_net(R"({"stype": "S", "net_num": 0, "host": 65535})"),
         {"N", "F", {{"S", 0, 0, 65535, 0}}}},
        {"a network number of -1",
         sub_with_net(R"({"stype": "S", "net_num": -1, "host": 0})"),
         {"N", "F", {{"S", 0, -1, 0, 0}}}},
        {"flags written signed",
         sub_with_net(R"({"stype": "S", "flags": -1, "net_num": 0, "host": 0})"),
         {"N", "F", {{"S", 0xFFFFFFFF, 0, 0, 0}}}},
        {"an empty subtype, other keys and another order",
         sub_with_net(
             R"({"host": 3, "ftn_uplinks": [], "category": -2, "stype": "", "net_num": 4})"),
         {"N", "F", {{"", 0, 4, 3, -2}}}},
        {"an echo tag longer than a subtype",
         sub_with_net(R"({"stype": "FSX_VERYLONGTAG", "net_num": 2, "host": 32765})"),
         {"N", "F", {{"FSX_VERYLONGTAG", 0, 2, 32765, 0}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const wwiv::SubsJsonResult result = wwiv::parse_subs_json(c.text);
        ASSERT_TRUE(result.ok()) << result.error;
        // front() below needs an element, and a second sub would mean that the text was misread.
        ASSERT_EQ(result.value->size(), 1u);
        expect_sub(result.value->front(), c.expected);
    }
    // An empty array is a good file with no subs, while a file without the subs key is refused in
    // the next test.
    const wwiv::SubsJsonResult none = wwiv::parse_subs_json(R"({"subs": []})");
    ASSERT_TRUE(none.ok()) << none.error;
    EXPECT_TRUE(none.value->empty());
}

TEST(SubsJson, FailuresSayWhatIsWrong) {
    // A correct sub to put in front of a faulty element, which shows that the index in the message
    // is counted from 0: the 7 after it is subs[1].
    const std::string good = R"({"name": "A", "filename": "B", "nets": []})";
    struct Case {
        std::string text;
        const char* error;
    };
    // The whole message is compared, so changing its wording means changing this table. The path
    // leads to the faulty value, and the sub's name follows for most faults inside a network
    // entry. The out-of-range numbers lie just past a limit: 65536 and -1 for the host, -32769 for
    // the network number, and 4294967296, which is 2 to the 32nd, for the flags. With [{}, 1] two
    // entries are wrong and the first is the one told.
    const Case cases[] = {
        {"[]", "the text is an array, not an object"},
        // Windows editors write one; WWIV 5 takes the file for no JSON.
        {"\xEF\xBB\xBF" + subs_with(good),
         "begins with a byte-order mark, which WWIV 5 does not read; save it without one"},
        {R"({"version": 1})", "subs is missing"},
        {R"({"subs": {}})", "subs is an object, not an array"},
        {subs_with(good + ", 7"), "subs[1] is a number, not an object"},
        {subs_with(R"({"filename": "B"})"), "subs[0].name is missing"},
        {subs_with(R"({"name": "A", "filename": 8})"),
         "subs[0].filename is a number, not a string"},
        {subs_with(R"({"name": "A", "filename": "B", "nets": {}})"),
         "subs[0].nets is an object, not an array"},
        {sub_with_net(R"("TESTSUB")"),
         "subs[0].nets[0] is a string, not an object (the sub \"N\")"},
        {sub_with_net(R"({"net_num": 0, "host": 0})"),
         "subs[0].nets[0].stype is missing (the sub \"N\")"},
        {sub_with_net(R"({"stype": 5, "net_num": 0, "host": 0})"),
         "subs[0].nets[0].stype is a number, not a string (the sub \"N\")"},
        // Left out, these would put the sub on network 0, or here.
        {sub_with_net(R"({"stype": "S", "host": 0})"),
         "subs[0].nets[0].net_num is missing (the sub \"N\")"},
        {sub_with_net(R"({"stype": "S", "net_num": 0})"),
         "subs[0].nets[0].host is missing (the sub \"N\")"},
        // A node, written unsigned by WWIV 5: a negative one is nobody's.
        {sub_with_net(R"({"stype": "S", "net_num": 0, "host": -1})"),
         "subs[0].nets[0].host is -1, not 0..65535 (the sub \"N\")"},
        {sub_with_net(R"({"stype": "S", "net_num": 0, "host": 65536})"),
         "subs[0].nets[0].host is 65536, not 0..65535 (the sub \"N\")"},
        {sub_with_net(R"({"stype": "S", "net_num": -32769, "host": 0})"),
         "subs[0].nets[0].net_num is -32769, not -32768..65535 (the sub \"N\")"},
        {sub_with_net(R"({"stype": "S", "net_num": 0, "host": 1.5})"),
         "subs[0].nets[0].host is 1.5, not a whole number (the sub \"N\")"},
        {sub_with_net(R"({"stype": "S", "net_num": 0, "host": "2"})"),
         "subs[0].nets[0].host is a string, not a number (the sub \"N\")"},
        {sub_with_net(R"({"stype": "S", "net_num": 0, "host": 0, "flags": 4294967296})"),
         "subs[0].nets[0].flags is 4294967296, not -2147483648..4294967295 (the sub \"N\")"},
        {sub_with_net(R"({"stype": "S", "net_num": 0, "host": 0, "category": null})"),
         "subs[0].nets[0].category is null, not a number (the sub \"N\")"},
        {subs_with(good + R"(, {"name": "C", "filename": "D", "nets": [{}, 1]})"),
         "subs[1].nets[0].stype is missing (the sub \"C\")"},
        // The strict reading of every JSON file: WWIV would keep one of two
        // keys, and a NUL would end a name early.
        {sub_with_net(R"({"stype": "A", "stype": "B", "net_num": 0, "host": 0})"),
         "subs[0].nets[0].stype is given twice"},
        {subs_with(R"({"name": "A", "filename": "B", "name": "C"})"),
         "subs[0].name is given twice"},
        {sub_with_net(R"({"stype": "TEST\u0000SUB", "net_num": 0, "host": 0})"),
         "subs[0].nets[0].stype holds a NUL (\\u0000)"},
        {subs_with(R"({"name": "A", "filename": "B", "n\u0000": 1})"),
         "subs[0] has a key holding a NUL (\\u0000)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const wwiv::SubsJsonResult result = wwiv::parse_subs_json(c.text);
        // Both are checked: the result must count as failed and also carry the exact reason.
        EXPECT_FALSE(result.ok());
        EXPECT_EQ(result.error, c.error);
        // The same in pieces as small as a read may give (a mark cut short).
        for (const std::size_t piece : {1u, 2u}) {
            // Pieces of 1 and 2 bytes split the three-byte mark EF BB BF, as well as keys and
            // numbers, over several reads. A source is used up by reading, so each size gets a new
            // one.
            wwiv::json_text::TextSource pieces(c.text, piece);
            // read_subs_json returns the error text itself. The visitor accepts each sub, so the
            // reading goes on until it meets the fault and does not end early with no error.
            EXPECT_EQ(wwiv::read_subs_json(pieces, {{}, [](wwiv::Sub&) { return true; }}), c.error)
                << "in pieces of " << piece;
        }
    }
    // Not JSON: the parser's own line, on one line.
    const wwiv::SubsJsonResult broken = wwiv::parse_subs_json("{\"subs\": [\n");
    ASSERT_FALSE(broken.ok());
    // Only these words are looked for, since the rest of the message is the JSON parser's own.
    EXPECT_NE(broken.error.find("syntax error"), std::string::npos) << broken.error;
    // A message with a line break in it would spoil output that gives each problem one line.
    EXPECT_EQ(broken.error.find('\n'), std::string::npos);
}

// ---------------------------------------------------------------------------
// Loading from the data directory

TEST(LoadSubs, AMissingFileIsNoSubs) {
    TempDir root;
    fixture::make_directories(root / "data");
    // WWIV 5 opens subs.json under that name only, and only a file.
    fixture::write_text(root / "data/SUBS.JSON", subs_with(R"({"name": "A", "filename": "B"})"));
    // A folder with the exact name must count as no file, just like the upper-case name beside it.
    std::filesystem::create_directory(root / "data/subs.json");
    const wwiv::SubsLoad load = wwiv::load_subs(root / "data");
    EXPECT_TRUE(load.ok());
    // ok() and `found` answer different questions: a missing file is no error, and `found` tells
    // it from a file with an empty list.
    EXPECT_FALSE(load.found);
    EXPECT_TRUE(load.subs.empty());
    // The same holds when the data directory itself does not exist.
    EXPECT_TRUE(wwiv::load_subs(root / "nowhere").ok());
}

TEST(LoadSubs, FindsTheFileInTheDataDirectoryAsStored) {
    TempDir root;
    fixture::make_directories(root / "DATA");
    std::filesystem::copy_file(kFixtures + "/subs.json", root / "DATA/subs.json");
    // The stored paths below are relative and so are looked up from here. Declared after `root`,
    // this object is destroyed first, while the temporary folder still exists.
    fixture::ScopedChdir in_root(root.path());
    // The folder on disk is DATA. The stored forms differ from it in letter case and end with no
    // separator, a backslash or a slash.
    for (const char* stored : {"data", "DATA\\", "Data/"}) {
        SCOPED_TRACE(stored);
        const wwiv::SubsLoad load = wwiv::load_subs(stored);
        ASSERT_TRUE(load.ok()) << load.problem;
        EXPECT_TRUE(load.found);
        // The path is given as the disk spells it, not as it was stored, and with one forward
        // slash whatever the stored form ended with.
        EXPECT_EQ(load.file, "DATA/subs.json");
        EXPECT_EQ(load.subs.size(), kWrittenByWwiv.size());
    }
}

TEST(LoadSubs, AFileThatCannotBeUsedIsNamedWithWhatIsWrong) {
    TempDir root;
    fixture::make_directories(root / "data");
    const std::string file = root / "data/subs.json";

    fixture::write_text(file, sub_with_net(R"({"stype": "S", "net_num": 0})"));
    wwiv::SubsLoad load = wwiv::load_subs(root / "data");
    EXPECT_FALSE(load.ok());
    // The file is there even though it cannot be used; `found` together with a problem is what
    // sets this apart from the missing file above.
    EXPECT_TRUE(load.found);
    EXPECT_EQ(load.file, file);
    EXPECT_EQ(load.problem, "subs[0].nets[0].host is missing (the sub \"N\")");
    // A failed load leaves no partial list that a caller might take for the whole one.
    EXPECT_TRUE(load.subs.empty());

    // Any size is read, as WWIV reads it, as far as it takes: here a sparse
    // file of 17 MiB whose first byte is no JSON.
    ASSERT_EQ(::truncate(file.c_str(), 0), 0);
    // Cutting the file to 0 first throws the JSON away; growing it then fills all 17825792 bytes
    // with zeros without writing them. Without the first cut, the old text would still stand at
    // the start and the fault would be found somewhere else.
    ASSERT_EQ(::truncate(file.c_str(), 17 * 1024 * 1024), 0);
    load = wwiv::load_subs(root / "data");
    // The 33 characters are the length of the prefix compared, so only the position is fixed and
    // not the parser's words after it. Column 1 shows that the reading gave up at the first byte.
    EXPECT_EQ(load.problem.substr(0, 33), "parse error at line 1, column 1: ") << load.problem;
}

// ---------------------------------------------------------------------------
// Read as a stream

TEST(SubsJson, EachSubIsHandedOverAsItIsReadWithTheEntriesKept) {
    const std::string text = fixture::read_text(kFixtures + "/subs.json");
    std::vector<Sub> seen;
    // The first function picks the network entries to keep, and the second receives each sub. The
    // filter drops entries, never subs: "General chat" is only on network 2 and still arrives,
    // with no entries left.
    const wwiv::SubsVisitor on_network_0{[](const SubNet& net) { return net.net_num == 0; },
                                         [&](Sub& sub) {
                                             seen.push_back(sub);
                                             return true;
                                         }};
    // An empty string means that the whole text was read without a fault.
    ASSERT_EQ(wwiv::read_subs_json(text, on_network_0), "");
    ASSERT_EQ(seen.size(), kWrittenByWwiv.size());
    for (std::size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(kWrittenByWwiv[i].name);
        Sub expected = kWrittenByWwiv[i];
        // Applies the filter's rule to the expected copy. "Two Nets" keeps 1234 on network 0 and
        // loses OTHER on network 1.
        std::erase_if(expected.nets, [](const SubNet& net) { return net.net_num != 0; });
        expect_sub(seen[i], expected);
    }

    // Stopped at the second sub, the reading looks no further; read to the
    // end, the same text is refused for what follows.
    const std::string broken = subs_with(R"({"name": "A", "filename": "a"},
                                            {"name": "B", "filename": "b"},
                                            {"name": "C"})");
    seen.clear();
    const wwiv::SubsVisitor two{{}, [&](Sub& sub) {
                                    seen.push_back(sub);
                                    // After A the size is 1, so the reading goes on; after B it is
                                    // 2, and false ends it before C, which lacks its filename.
                                    return seen.size() < 2;
                                }};
    // Stopping on request is no error, so the fault further on goes unreported.
    EXPECT_EQ(wwiv::read_subs_json(broken, two), "");
    EXPECT_EQ(seen.size(), 2u);
    // With an empty visitor nothing is handed over or stopped, and the text is checked through to
    // its end.
    EXPECT_EQ(wwiv::read_subs_json(broken, {}), "subs[2].filename is missing");
    // A sub is handed over only when it is right, and none after the first
    // that is not.
    seen.clear();
    const wwiv::SubsVisitor all{{}, [&](Sub& sub) {
                                    seen.push_back(sub);
                                    return true;
                                }};
    const std::string wrong_first = subs_with(R"({"name": "A"}, {"name": "B", "filename": "b"})");
    // B is a correct sub, but it comes after the faulty one, so the callback must not run at all.
    EXPECT_EQ(wwiv::read_subs_json(wrong_first, all), "subs[0].filename is missing");
    EXPECT_TRUE(seen.empty());
}

TEST(LoadSubs, WhatAPostReadsFindsWhatTheWholeListFinds) {
    TempDir root;
    fixture::make_directories(root / "data");
    // The fixture's subs, then the same subtypes again in other letter case
    // on other networks: the first of each is the one found.
    std::string text = fixture::read_text(kFixtures + "/subs.json");
    // The last closing bracket is the one that ends the subs array, so the text goes in behind the
    // sixth sub and becomes subs[6]. Its place at the end matters, because the first match wins
    // and the fixture's own subs must come before it.
    text.insert(text.rfind(']'),
                R"(, {"name": "Again", "filename": "AGAIN", "nets": [
                       {"stype": "testsub", "net_num": 0, "host": 9},
                       {"stype": "TestSub", "net_num": 1, "host": 9},
                       {"stype": "TESTSUB", "net_num": 1, "host": 8},
                       {"stype": "hostsub", "net_num": 3, "host": 4}]})");
    fixture::write_text(root / "data/subs.json", text);
    // The full list gives the expected answers; the shorter lists loaded below must lead to the
    // same ones.
    const wwiv::SubsLoad whole = wwiv::load_subs(root / "data");
    ASSERT_TRUE(whole.ok()) << whole.problem;
    // Several of these differ from the file in letter case, "none" is carried nowhere, and the
    // empty subtype must not match anything by accident.
    for (const char* stype : {"TESTSUB", "hostsub", "1234", "other", "FSX_GEN", "none", ""}) {
        const wwiv::SubsLoad carrying = wwiv::load_subs_carrying(root / "data", stype);
        ASSERT_TRUE(carrying.ok()) << carrying.problem;
        // The file holds seven subs; a load for one subtype must leave out those that do not carry
        // it.
        EXPECT_LE(carrying.subs.size(), 4u) << stype;
        // The file uses networks 0 to 3, so -1 and 4 also check numbers that no sub is on.
        for (int network = -1; network <= 4; ++network) {
            SCOPED_TRACE(std::string(stype) + " on " + std::to_string(network));
            const auto expected = wwiv::find_sub(whole.subs, network, stype);
            const auto found = wwiv::find_sub(carrying.subs, network, stype);
            // Must be an ASSERT, as both results are read through below once `found` is known to
            // hold one.
            ASSERT_EQ(found.has_value(), expected.has_value());
            if (!found)
                continue;
            EXPECT_EQ(found->sub->name, expected->sub->name);
            // The entry counts as well as the sub: on network 1, "Again" lists TESTSUB with host 9
            // and then host 8, and the first must be found in both lists.
            expect_net(*found->net, *expected->net);
            // A second sub there is told too, a sub listing it twice once.
            const auto all = wwiv::find_subs(whole.subs, network, stype);
            const auto kept = wwiv::find_subs(carrying.subs, network, stype);
            // At most two subs for a network are kept, which is enough to tell that a subtype is
            // carried more than once there. TESTSUB on network 0 gives two, "Remote Sub" and
            // "Again". std::min is given its type because size() and the literal 2 differ in
            // theirs.
            ASSERT_EQ(kept.size(), std::min<std::size_t>(all.size(), 2));
            for (std::size_t i = 0; i < kept.size(); ++i)
                EXPECT_EQ(kept[i].sub->name, all[i].sub->name);
        }
    }
    const wwiv::SubsLoad testsub = wwiv::load_subs_carrying(root / "data", "testsub");
    // "Remote Sub" and "Again", in file order; "Two Nets" and the others do not carry this
    // subtype.
    ASSERT_EQ(testsub.subs.size(), 2u);
    EXPECT_EQ(testsub.subs[1].name, "Again");
    // The second sub on network 0, the first on 1, which it lists twice.
    ASSERT_EQ(testsub.subs[1].nets.size(), 2u);
    EXPECT_EQ(testsub.subs[1].nets[1].host, 9);

    // A file wrong past the sub: a post reads to the end and is refused; the
    // form's look-up, which the send tells again, stops at the sub.
    text.insert(text.rfind(']'), R"(, {"name": "Broken"})");
    fixture::write_text(root / "data/subs.json", text);
    // "Broken" is subs[7], after the fixture's six and "Again". Without a network number the load
    // checks everything up to the end, although TESTSUB was met long before.
    EXPECT_EQ(wwiv::load_subs_carrying(root / "data", "TESTSUB").problem,
              "subs[7].filename is missing");
    // With a network number the load ends as soon as the subtype is found on that network. Being
    // ok here says nothing about the rest of the file, so a caller who needs the whole file
    // checked must leave the number out.
    const wwiv::SubsLoad hint = wwiv::load_subs_carrying(root / "data", "TESTSUB", 0);
    ASSERT_TRUE(hint.ok()) << hint.problem;
    // Makes sure there is a result before the next line reads through it.
    ASSERT_TRUE(wwiv::find_sub(hint.subs, 0, "TESTSUB"));
    EXPECT_EQ(wwiv::find_sub(hint.subs, 0, "TESTSUB")->sub->name, "Remote Sub");
    // Not carried on network 3 ahead of the break: read to the end.
    EXPECT_EQ(wwiv::load_subs_carrying(root / "data", "FSX_GEN", 3).problem,
              "subs[7].filename is missing");
}

TEST(LoadSubs, ACheckedReadingHandsOverNothingFromAFileWrongAtItsEnd) {
    TempDir root;
    fixture::make_directories(root / "data");
    std::vector<std::string> names;
    // One visitor serves both readings and adds to the same list. It is still empty after the
    // first, so the second must leave exactly A and B in it.
    const wwiv::SubsVisitor names_of{{}, [&](Sub& sub) {
                                         names.push_back(sub.name);
                                         return true;
                                     }};
    fixture::write_text(root / "data/subs.json",
                        subs_with(R"({"name": "A", "filename": "a"}, {"name": 5})"));
    // A is correct and comes before the fault, so a plain streamed reading would already have
    // handed it over. The checked one must hold everything back until the end of the file is known
    // to be good, which matters to callbacks whose effects cannot be undone.
    wwiv::SubsLoad load = wwiv::read_checked_subs(root / "data", names_of);
    EXPECT_EQ(load.problem, "subs[1].name is a number, not a string");
    EXPECT_TRUE(names.empty());

    fixture::write_text(
        root / "data/subs.json",
        subs_with(R"({"name": "A", "filename": "a"}, {"name": "B", "filename": "b"})"));
    load = wwiv::read_checked_subs(root / "data", names_of);
    EXPECT_TRUE(load.ok()) << load.problem;
    // Each sub arrives once and in file order: checking the file first must not hand anything over
    // twice.
    EXPECT_EQ(names, (std::vector<std::string>{"A", "B"}));
}

// ---------------------------------------------------------------------------
// The subs of one network

std::vector<Sub> fixture_subs() {
    // Not const, so that the list can really be moved out below; from a const result std::move
    // would copy it.
    wwiv::SubsJsonResult result =
        wwiv::parse_subs_json(fixture::read_text(kFixtures + "/subs.json"));
    return result.ok() ? std::move(*result.value) : std::vector<Sub>{};
}

TEST(SubsOnNetwork, EachCarriedSubWithItsEntryForThatNetwork) {
    const std::vector<Sub> subs = fixture_subs();
    ASSERT_EQ(subs.size(), kWrittenByWwiv.size());
    struct Case {
        int network;
        std::vector<std::pair<std::string, std::string>> carried;  // sub name, stype
    };
    // The pairs stand in file order. "Two Nets" appears under network 0 and again under 1, each
    // time with the entry for that network, while "General" has no entries and appears under none.
    // Nothing is carried on 3 or -1, which gives an empty list and no error.
    const Case cases[] = {
        {0, {{"Hosted Here", "HostSub"}, {"Remote Sub", "TESTSUB"}, {"Two Nets", "1234"}}},
        {1, {{"Two Nets", "OTHER"}}},
        {2, {{"General chat", "FSX_GEN"}, {"Long one", "LONGAREANAME"}}},
        {3, {}},
        {-1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.network);
        const std::vector<wwiv::CarriedSub> carried = wwiv::subs_on_network(subs, c.network);
        // Checked first, since the loop indexes the expected pairs by the number of subs that were
        // found.
        ASSERT_EQ(carried.size(), c.carried.size());
        for (std::size_t i = 0; i < carried.size(); ++i) {
            EXPECT_EQ(carried[i].sub->name, c.carried[i].first);
            EXPECT_EQ(carried[i].net->stype, c.carried[i].second);
            // A sub on several networks must come with the entry for the one asked about, not
            // simply with its first.
            EXPECT_EQ(carried[i].net->net_num, c.network);
        }
    }
}

TEST(FindSub, BySubtypeOnOneNetworkIgnoringCase) {
    const std::vector<Sub> subs = fixture_subs();
    ASSERT_FALSE(subs.empty());
    struct Case {
        int network;
        const char* stype;
        const char* found;  // the sub's name, or nullptr
        std::uint16_t host;
    };
    // TESTSU and TESTSUBS are one character shorter and longer than a real subtype, so a
    // comparison of beginnings alone would find them. In rows without a name the host is not
    // looked at.
    const Case cases[] = {
        {0, "HostSub", "Hosted Here", 0},
        {0, "HOSTSUB", "Hosted Here", 0},
        {0, "testsub", "Remote Sub", 2},
        {0, "1234", "Two Nets", 3},
        {1, "other", "Two Nets", 0},
        {2, "fsx_gen", "General chat", 32765},
        {1, "HostSub", nullptr, 0},  // carried, but on another network
        {0, "TESTSU", nullptr, 0},
        {0, "TESTSUBS", nullptr, 0},
        {0, "", nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.network) + " " + c.stype);
        const std::optional<wwiv::CarriedSub> found = wwiv::find_sub(subs, c.network, c.stype);
        // Nothing should be found, so there is no entry whose host could be compared and the row
        // ends here.
        if (c.found == nullptr) {
            EXPECT_FALSE(found.has_value());
            continue;
        }
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(found->sub->name, c.found);
        EXPECT_EQ(found->net->host, c.host);
        // Host 0 means that the sub is hosted on this system: true for HostSub and OTHER, false
        // for TESTSUB, whose host is node 2.
        EXPECT_EQ(found->net->hosted_here(), c.host == 0);
    }
}

TEST(Subtype, OneToSevenLettersAndDigitsOrDigitsOnly) {
    using wwiv::SubtypeKind;
    struct Case {
        const char* stype;
        bool alphanumeric;
        bool numeric;
    };
    // Seven characters pass and eight do not, for letters and digits alike. Digits alone suit both
    // kinds, but the one letter in 12a rules out the numeric kind. FSX_GEN is refused for its
    // underscore although the fixture carries it: this rule is for subtypes a sysop types, not for
    // what a file may hold.
    const Case cases[] = {
        {"TESTSUB", true, false},   {"a", true, false},         {"Sub2", true, false},
        {"1234567", true, true},    {"0", true, true},          {"", false, false},
        {"TESTSUBS", false, false}, {"12345678", false, false}, {"TEST SB", false, false},
        {"FSX_GEN", false, false},  {"T-SUB", false, false},    {"caf\x82", false, false},
        {"12a", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stype);
        // Each text is tried as both kinds, so a change to one rule that also shifts the other
        // shows up here.
        EXPECT_EQ(wwiv::valid_subtype(c.stype, SubtypeKind::alphanumeric), c.alphanumeric);
        EXPECT_EQ(wwiv::valid_subtype(c.stype, SubtypeKind::numeric), c.numeric);
    }
}

}  // namespace
