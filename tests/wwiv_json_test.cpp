// WWIV 5's JSON files: config.json, networks.json, and the network types.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "wwiv/tree/config_json.h"
#include "wwiv/tree/json_text.h"
#include "wwiv/tree/network_type.h"
#include "wwiv/tree/networks_json.h"
#include "wwiv/tree/subs_json.h"

namespace {

using wwiv::JsonNetwork;
using wwiv::NetworkType;
using wwiv::NetworkTypeCode;

// ---------------------------------------------------------------------------
// Network types

TEST(NetworkType, CodesKnownAndUnknown) {
    // A null known marks a byte that no enumerator names; such a byte must still have a
    // description of its own.
    struct Case {
        std::uint8_t code;
        std::optional<NetworkType> known;
        const char* described;
    };
    // The four named types take the bytes 0 to 3. Other bytes are carried rather than refused, and
    // are described by number, as 7 gives "type 7", save kUnknown, which is described by a word.
    const Case cases[] = {
        {0, NetworkType::wwivnet, "wwivnet"},
        {1, NetworkType::ftn, "ftn"},
        {2, NetworkType::internet, "internet"},
        {3, NetworkType::news, "news"},
        {4, std::nullopt, "type 4"},
        {7, std::nullopt, "type 7"},
        {NetworkTypeCode::kUnknown, std::nullopt, "unknown"},
    };
    for (const Case& c : cases) {
        // A std::uint8_t would be streamed as a character, so 7 would print as a control code;
        // widened to int it prints as a number.
        SCOPED_TRACE(int{c.code});
        NetworkTypeCode type(c.code);
        EXPECT_EQ(type.known(), c.known);
        // The words themselves are compared here, so describe() has to give a string type: between
        // two char pointers EXPECT_EQ compares addresses.
        EXPECT_EQ(wwiv::describe(type), c.described);
        // An unknown byte is no wwivnet, though wwivnet is the zero value.
        EXPECT_EQ(type.is(NetworkType::wwivnet), c.code == 0);
    }
    // A code built from the enumerator and one built from its byte must be equal, since the tables
    // below build their expected types from enumerators.
    EXPECT_EQ(NetworkTypeCode(NetworkType::internet), NetworkTypeCode(2));
}

TEST(NetworkType, JsonSpellingsAreWwivs) {
    struct Case {
        const char* spelling;
        // Null means the spelling is not recognised. The lookup reports that and picks no type; a
        // reader of networks.json then carries such an entry as kUnknown.
        std::optional<NetworkType> type;
    };
    const Case cases[] = {
        {"wwivnet", NetworkType::wwivnet},
        {"fido", NetworkType::ftn},
        {"internet", NetworkType::internet},
        // WWIV has no spelling for news (it saves one as "wwivnet"), and
        // compares exactly; these it would quietly read as wwivnet.
        {"news", std::nullopt},
        {"ftn", std::nullopt},
        {"WWIVnet", std::nullopt},
        {"fido ", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spelling);
        // The match is exact: case, a trailing blank and the empty string each make a spelling
        // unknown.
        EXPECT_EQ(wwiv::network_type_from_json(c.spelling), c.type);
    }
}

// ---------------------------------------------------------------------------
// config.json

// As the current WWIV writes it: "version" before "config" (trimmed; the
// real file goes on with the rest of WWIV's configuration).
constexpr const char* kConfigCurrent = R"({
    "version": 1,
    "config": {
        "header": {
            "written_by_wwiv_num_version": 580,
            "written_by_wwiv_version": "5.8.0.3500",
            "last_written_date": "2022-05-08 13:40:02",
            "config_revision_number": 0
        },
        "systempw": "SYSOP",
        "msgsdir": "msgs",
        "gfilesdir": "gfiles",
        "datadir": "data",
        "dloadsdir": "dloads",
        "scriptdir": "scripts",
        "logdir": "logs",
        "tempdir_format": "e/%n/temp",
        "batchdir_format": "e/%n/batch",
        "scratchdir_format": "e/scratch",
        "num_instances": 4,
        "systemname": "Vortex Point",
        "systemphone": "555-555-5555",
        "sysopname": "The Sysop",
        "newusersl": 10,
        "closedsystem": false,
        "menudir": "gfiles/menus"
    }
})";

// As WWIV wrote it for a time: the version after "config", named "version_".
constexpr const char* kConfigVersionAfter = R"({
    "config": {
        "header": {
            "config_revision_number": 0,
            "last_written_date": "2020-06-01 09:00:00",
            "written_by_wwiv_num_version": 550,
            "written_by_wwiv_version": "5.5.0.3000"
        },
        "systempw": "SYSOP",
        "msgsdir": "/home/wwiv/msgs/",
        "gfilesdir": "/home/wwiv/gfiles/",
        "datadir": "/home/wwiv/data/",
        "systemname": "Vortex Point",
        "systemphone": "555-555-5555",
        "sysopname": "Sysop Two",
        "menudir": "/home/wwiv/gfiles/menus/"
    },
    "version_": 1
})";

// As the first WWIV 5 releases with config.json wrote it: no version at all.
constexpr const char* kConfigUnversioned = R"({
    "config": {
        "systempw": "SYSOP",
        "msgsdir": "MSGS\\",
        "datadir": "DATA\\",
        "systemname": "Vortex Point",
        "sysopname": "Old Timer"
    }
})";

// Splices raw JSON text into the config object, so the caller supplies the quotes, escapes and
// commas. R"("datadir": "d")" becomes {"version": 1, "config": {"datadir": "d"}}. Nothing is
// escaped on the way, which lets a case put in malformed members or raw bytes.
std::string config_with(const std::string& members) {
    return R"({"version": 1, "config": {)" + members + "}}";
}

// The version may stand before config, after it under another name, or be absent. None of this may
// change what is read, so each layout has its own directory and sysop name to show that the values
// came from that text.
TEST(ConfigJson, ReadsTheLayoutsWwivHasWritten) {
    struct Case {
        const char* what;
        std::string text;
        const char* data_directory;
        const char* sysop_name;
    };
    const Case cases[] = {
        {"current", kConfigCurrent, "data", "The Sysop"},
        {"version after config", kConfigVersionAfter, "/home/wwiv/data/", "Sysop Two"},
        {"no version", kConfigUnversioned, "DATA\\", "Old Timer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        wwiv::ConfigJsonResult result = wwiv::parse_config_json(c.text);
        // The value is dereferenced below, so a failed parse has to end the test here, with the
        // parser's message as the explanation.
        ASSERT_TRUE(result.ok()) << result.error;
        EXPECT_EQ(result.error, "");
        EXPECT_EQ(result.value->data_directory, c.data_directory);
        EXPECT_EQ(result.value->sysop_name, c.sysop_name);
    }
}

TEST(ConfigJson, KeepsWhatIsStored) {
    // Sixty bytes against the limit of 50 that the sysop name is cut to; the case below expects
    // the first 50 and no error.
    const std::string sixty(60, 'x');
    // Code page 437 as WWIV writes it, byte for byte: not UTF-8.
    const std::string cp437_name = "J\x94rg \xB0\xB1\xB2 M\x81ller";
    // 48 + 3 = 51 bytes, one past the limit, so the cut drops only the last, 0x9A. A limit counted
    // after each high byte had become two bytes of UTF-8 would keep 25 of them instead of 50.
    const std::string cp437_fifty = std::string(48, '\xDB') + "\x8E\x99\x9A";
    struct Case {
        const char* what;
        std::string members;
        std::string data_directory;
        std::string sysop_name;
    };
    const Case cases[] = {
        {"absolute", R"("datadir": "/srv/bbs/data/", "sysopname": "S")", "/srv/bbs/data/", "S"},
        {"DOS path", R"("datadir": "C:\\WWIV\\DATA\\", "sysopname": "S")", "C:\\WWIV\\DATA\\", "S"},
        {"empty data directory", R"("datadir": "", "sysopname": "S")", "", "S"},
        {"no sysop name", R"("datadir": "data")", "data", ""},
        {"sysop name cut to 50", R"("datadir": "data", "sysopname": ")" + sixty + "\"", "data",
         sixty.substr(0, 50)},
        {"code page 437", R"("datadir": "data", "sysopname": ")" + cp437_name + "\"", "data",
         cp437_name},
        {"code page 437 cut by bytes", R"("datadir": "data", "sysopname": ")" + cp437_fifty + "\"",
         "data", cp437_fifty.substr(0, 50)},
        {"escapes", R"("datadir": "da\"ta\\\/", "sysopname": "Tab\there")", "da\"ta\\/",
         "Tab\there"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The members are placed in a version 1 text, so only the two strings under test differ
        // from case to case.
        wwiv::ConfigJsonResult result = wwiv::parse_config_json(config_with(c.members));
        ASSERT_TRUE(result.ok()) << result.error;
        EXPECT_EQ(result.value->data_directory, c.data_directory);
        EXPECT_EQ(result.value->sysop_name, c.sysop_name);
    }
}

// A row for expect_failure, shared by the tables for config.json and networks.json. With prefix
// left out the whole message has to match; it is set where the rest of the message is the JSON
// library's wording, an offset, or text that has been cut.
struct FailureCase {
    const char* what;
    std::string text;
    std::string error;
    bool prefix = false;  // error is the start of the message
};

// The parse refuses the text with the error asked for, on one line.
template <typename Parse>
void expect_failure(Parse parse, const FailureCase& c) {
    // The trace is set inside the helper, so each failure names its row without the calling loops
    // having to do so.
    SCOPED_TRACE(c.what);
    // The result type differs between the parsers passed in; the helper needs only ok() and error
    // from it.
    const auto result = parse(c.text);
    // A fatal assertion returns from this helper alone, so the caller's loop still goes on to the
    // next row.
    ASSERT_FALSE(result.ok());
    // substr with a count past the end gives what there is, so a message shorter than the expected
    // prefix fails the comparison and does not throw.
    if (c.prefix)
        EXPECT_EQ(result.error.substr(0, c.error.size()), c.error) << result.error;
    else
        EXPECT_EQ(result.error, c.error);
    // Messages are meant to be shown on one line, whatever line feeds the refused text contains.
    EXPECT_EQ(result.error.find('\n'), std::string::npos) << result.error;
}

// Messages name the member by its path and say both what was found and what was wanted. Unused
// members count too: maxusers is never returned, yet its 1e999, too large for a double, fails the
// whole text.
TEST(ConfigJson, FailuresSayWhatIsWrong) {
    const std::string current = kConfigCurrent;
    // Columns count from 1 and point at the last character of the offending token: in the missing
    // comma row the key "sysopname" with its quotes fills columns 31 to 41, hence column 41.
    const FailureCase cases[] = {
        {"empty", "",
         "parse error at line 1, column 1: syntax error while parsing value - unexpected end of "
         "input",
         true},
        {"cut short", current.substr(0, current.find("\"sysopname\"")), "parse error at line 23,",
         true},
        {"missing comma", R"({"config": {"datadir": "data" "sysopname": "S"}})",
         "parse error at line 1, column 41: syntax error while parsing object - unexpected string",
         true},
        {"trailing text", R"({"config": {"datadir": "data"}} x)", "parse error at line 1", true},
        {"number too large", R"({"config": {"datadir": "data", "maxusers": 1e999}})",
         "number overflow parsing '1e999'", true},
        {"top level array", R"([{"config": {"datadir": "data"}}])",
         "the text is an array, not an object"},
        {"top level string", R"("config")", "the text is a string, not an object"},
        {"no config", R"({"version": 1, "networks": []})", "config is missing"},
        {"config not an object", R"({"config": "data"})", "config is a string, not an object"},
        {"config null", R"({"config": null})", "config is null, not an object"},
        {"no datadir", config_with(R"("sysopname": "S", "msgsdir": "msgs")"),
         "config.datadir is missing"},
        {"datadir number", config_with(R"("datadir": 5)"),
         "config.datadir is a number, not a string"},
        {"datadir null", config_with(R"("datadir": null)"), "config.datadir is null, not a string"},
        {"datadir array", config_with(R"("datadir": ["data"])"),
         "config.datadir is an array, not a string"},
        {"sysopname boolean", config_with(R"("datadir": "data", "sysopname": false)"),
         "config.sysopname is a boolean, not a string"},
        {"sysopname object", config_with(R"("datadir": "data", "sysopname": {})"),
         "config.sysopname is an object, not a string"},
    };
    for (const FailureCase& c : cases)
        expect_failure(wwiv::parse_config_json, c);
}

TEST(ConfigJson, HostileTextFailsOnOneShortLine) {
    // The parser quotes the token it stopped at: here a 10000-byte string that
    // runs into a raw line feed.
    const std::string unterminated =
        R"({"config": {"datadir": ")" + std::string(10000, 'd') + "\n\"}}";
    // The string is never closed before the line feed, and a raw control character is not allowed
    // in a JSON string, so the parser stops there with all 10000 bytes in its current token.
    wwiv::ConfigJsonResult result = wwiv::parse_config_json(unterminated);
    ASSERT_FALSE(result.ok());
    // The bound covers the whole message, position and dots included, so a quoted token cannot
    // fill a log or a screen.
    EXPECT_LE(result.error.size(), 160u);
    EXPECT_EQ(result.error.substr(0, 21), "parse error at line 2") << result.error;
    // The closing dots tell the reader that the message was cut.
    EXPECT_EQ(result.error.substr(result.error.size() - 3), "...");
    // The cast matters where char is signed: a byte from 0x80 up would be negative there and fail
    // the comparison, though only control characters are ruled out.
    for (char ch : result.error)
        EXPECT_GE(static_cast<unsigned char>(ch), 0x20) << result.error;

    // Deep nesting, unclosed and closed, stops where it goes past 64 levels
    // (the text's own object is the first of them).
    const std::size_t depth = 200000;
    // Offsets count from 0. The brackets at 0 to 63 open levels 1 to 64, so the one at offset 64
    // would open the 65th and is refused.
    result = wwiv::parse_config_json(std::string(depth, '['));
    EXPECT_EQ(result.error, "the text nests deeper than 64 levels at offset 64");
    const std::string members = R"("datadir": "data", "x": )";
    // The closed form is valid JSON, so only the nesting limit can refuse it; the unclosed form
    // above could have failed as cut short as well.
    const std::string nested = std::string(depth, '[') + std::string(depth, ']');
    const std::string text = config_with(members + nested);
    // Two objects open, so the 63rd bracket is the 65th level.
    EXPECT_EQ(
        wwiv::parse_config_json(text).error,
        "the text nests deeper than 64 levels at offset " + std::to_string(text.find('[') + 62));

    // A raw NUL is not JSON; it must not end the text early either.
    std::string with_nul = R"({"config": {"datadir": "da)";
    // Appended as a char, since a C string literal would be taken only up to its first NUL and the
    // rest of the text would be lost.
    with_nul += '\0';
    with_nul += R"(ta"}})";
    result = wwiv::parse_config_json(with_nul);
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(result.error.substr(0, 11), "parse error") << result.error;
}

// ---------------------------------------------------------------------------
// networks.json

// As WWIV writes it (trimmed): "networks" wraps the array, "type" is spelled,
// an ftn network carries a "fido" block, every network a "uuid", no version.
constexpr const char* kNetworksJson = R"({
    "networks": [
        {
            "type": "wwivnet",
            "name": "WWIVnet",
            "dir": "/home/wwiv/net/wwivnet/",
            "sysnum": 1,
            "settings": {
                "auto_add": false,
                "auto_add_ini": ""
            },
            "uuid": "8f6d3c2e-1a4b-4c5d-9e8f-0a1b2c3d4e5f"
        },
        {
            "type": "fido",
            "name": "fsxNet",
            "dir": "net/fsxnet/",
            "sysnum": 0,
            "settings": {
                "auto_add": true,
                "auto_add_ini": "fsxnet.ini"
            },
            "fido": {
                "fido_address": "21:1/100",
                "nodelist_base": "NODELIST",
                "mailer_type": "flo",
                "transport": "binkp",
                "inbound_dir": "inbound",
                "outbound_dir": "outbound",
                "origin_line": "Vortex Point",
                "process_tic": false
            },
            "uuid": "0c1d2e3f-4a5b-4c6d-8e7f-901a2b3c4d5e"
        },
        {
            "type": "internet",
            "name": "Internet",
            "dir": "NET\\INTERNET\\",
            "sysnum": 32767,
            "uuid": "11111111-2222-4333-8444-555555555555"
        },
        {
            "type": "wwivnet",
            "name": "Top Node",
            "dir": "net/top",
            "sysnum": 65535
        }
    ]
})";

// Checks the fields one by one and without stopping, so a single run shows each field that
// differs. The type is also given in words.
void expect_network(const JsonNetwork& actual, const JsonNetwork& expected) {
    EXPECT_EQ(actual.type, expected.type) << wwiv::describe(actual.type);
    EXPECT_EQ(actual.name, expected.name);
    EXPECT_EQ(actual.dir, expected.dir);
    EXPECT_EQ(actual.sysnum, expected.sysnum);
}

TEST(NetworksJson, ReadsWwivsListInFileOrder) {
    wwiv::NetworksJsonResult result = wwiv::parse_networks_json(kNetworksJson);
    // The result holds a list only when the parse succeeded, so this has to come before any use of
    // result.value.
    ASSERT_TRUE(result.ok()) << result.error;
    // Taken in file order, not sorted. The rows include both ends of the sysnum range, 0 and
    // 65535, folders with and without a closing separator, and a last network that has no settings
    // or uuid, which are not required. The spelling "fido" comes back as ftn.
    const std::vector<JsonNetwork> expected = {
        {NetworkType::wwivnet, "WWIVnet", "/home/wwiv/net/wwivnet/", 1},
        {NetworkType::ftn, "fsxNet", "net/fsxnet/", 0},
        {NetworkType::internet, "Internet", "NET\\INTERNET\\", 32767},
        {NetworkType::wwivnet, "Top Node", "net/top", 65535},
    };
    // Equal sizes must be certain before the loop indexes both lists with one counter.
    ASSERT_EQ(result.value->size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        expect_network((*result.value)[i], expected[i]);
    }

    // An empty list is a good result with no networks in it, unlike a text that has no "networks"
    // member, which is an error.
    result = wwiv::parse_networks_json(R"({"networks": []})");
    ASSERT_TRUE(result.ok()) << result.error;
    EXPECT_TRUE(result.value->empty());
}

// Wraps raw entry text in the networks array. The caller puts in the commas between entries, so
// networks_with(good + ",") gives the trailing comma that one of the failure cases needs.
std::string networks_with(const std::string& entries) {
    return R"({"networks": [)" + entries + "]}";
}

TEST(NetworksJson, EntriesAreKeptAsGiven) {
    // 31 characters, and unlike the sysop name in config.json it must come back uncut.
    const std::string long_name = "A network name far past sixteen";
    // A \x escape takes in as many hex digits as follow it; "t" and "/" are not hex digits, so
    // each escape here stays at two.
    const std::string cp437_dir = "/bbs/n\x84t/\xC9\xCD\xBB/";
    struct Case {
        const char* what;
        std::string entry;
        // Its first member can be given as an enumerator or as a NetworkTypeCode; the unknown
        // types need the latter, as no enumerator stands for them.
        JsonNetwork expected;
    };
    // An unrecognised type does not fail the entry: its name, folder and sysnum are still read,
    // and only the type becomes kUnknown. Empty names and folders are accepted, and the order of
    // the keys does not matter.
    const Case cases[] = {
        {"long name",
         R"({"type": "wwivnet", "name": ")" + long_name + R"(", "dir": "n/", "sysnum": 2})",
         {NetworkType::wwivnet, long_name, "n/", 2}},
        {"code page 437 folder",
         R"({"type": "wwivnet", "name": "N", "dir": ")" + cp437_dir + R"(", "sysnum": 3})",
         {NetworkType::wwivnet, "N", cp437_dir, 3}},
        {"empty strings",
         R"({"type": "internet", "name": "", "dir": "", "sysnum": 4})",
         {NetworkType::internet, "", "", 4}},
        {"keys in another order",
         R"({"sysnum": 5, "dir": "d", "name": "N", "type": "fido"})",
         {NetworkType::ftn, "N", "d", 5}},
        // Types WWIV does not write: carried as unknown, never as wwivnet.
        {"news",
         R"({"type": "news", "name": "Usenet", "dir": "news/", "sysnum": 6})",
         {NetworkTypeCode(NetworkTypeCode::kUnknown), "Usenet", "news/", 6}},
        {"ftn spelled as the enum",
         R"({"type": "ftn", "name": "Fido", "dir": "fido/", "sysnum": 7})",
         {NetworkTypeCode(NetworkTypeCode::kUnknown), "Fido", "fido/", 7}},
        {"capitals",
         R"({"type": "WWIVNET", "name": "W", "dir": "w/", "sysnum": 8})",
         {NetworkTypeCode(NetworkTypeCode::kUnknown), "W", "w/", 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        wwiv::NetworksJsonResult result = wwiv::parse_networks_json(networks_with(c.entry));
        ASSERT_TRUE(result.ok()) << result.error;
        // Exactly one entry went in; the count is checked before front(), which must not be called
        // on an empty vector.
        ASSERT_EQ(result.value->size(), 1u);
        expect_network(result.value->front(), c.expected);
    }
}

TEST(NetworksJson, FailuresSayWhatIsWrong) {
    // Put before the faulty entry in most cases, so the message has to say networks[1]. An index
    // that was missing or stuck at 0 would show, and one bad entry is seen to refuse the whole
    // list, the good one included.
    const std::string good = R"({"type": "wwivnet", "name": "N", "dir": "d", "sysnum": 1})";
    auto second = [&](const std::string& entry) { return networks_with(good + ", " + entry); };
    const std::string all_json = kNetworksJson;
    // A sysnum has to be a number first, then whole, then in range, and each failure has its own
    // wording. The range is tested on the full value: 4294967297 is 2^32 + 1 and would pass as 1
    // if narrowed to 32 bits first. A true is refused, not read as 1.
    const FailureCase cases[] = {
        {"cut short", all_json.substr(0, all_json.size() / 2), "parse error at line", true},
        {"trailing comma", networks_with(good + ","), "parse error at line 1", true},
        {"top level array", R"([{"networks": []}])", "the text is an array, not an object"},
        {"no networks", R"({"config": {}})", "networks is missing"},
        {"networks an object", R"({"networks": {"0": {}}})", "networks is an object, not an array"},
        {"networks null", R"({"networks": null})", "networks is null, not an array"},
        {"entry a number", networks_with("1"), "networks[0] is a number, not an object"},
        {"second entry an array", second("[]"), "networks[1] is an array, not an object"},
        {"no type", second(R"({"name": "N", "dir": "d", "sysnum": 2})"),
         "networks[1].type is missing"},
        {"type a number", second(R"({"type": 0, "name": "N", "dir": "d", "sysnum": 2})"),
         "networks[1].type is a number, not a string"},
        {"no name", second(R"({"type": "wwivnet", "dir": "d", "sysnum": 2})"),
         "networks[1].name is missing"},
        {"name null", second(R"({"type": "wwivnet", "name": null, "dir": "d", "sysnum": 2})"),
         "networks[1].name is null, not a string"},
        {"no dir", second(R"({"type": "wwivnet", "name": "N", "sysnum": 2})"),
         "networks[1].dir is missing"},
        {"dir an object", second(R"({"type": "wwivnet", "name": "N", "dir": {}, "sysnum": 2})"),
         "networks[1].dir is an object, not a string"},
        {"no sysnum", second(R"({"type": "wwivnet", "name": "N", "dir": "d"})"),
         "networks[1].sysnum is missing"},
        {"sysnum negative", second(R"({"type": "wwivnet", "name": "N", "dir": "d", "sysnum": -1})"),
         "networks[1].sysnum is -1, not 0..65535"},
        {"sysnum one past",
         second(R"({"type": "wwivnet", "name": "N", "dir": "d", "sysnum": 65536})"),
         "networks[1].sysnum is 65536, not 0..65535"},
        {"sysnum wraps to 1 in 32 bits",
         second(R"({"type": "wwivnet", "name": "N", "dir": "d", "sysnum": 4294967297})"),
         "networks[1].sysnum is 4294967297, not 0..65535"},
        {"sysnum a fraction",
         second(R"({"type": "wwivnet", "name": "N", "dir": "d", "sysnum": 1.5})"),
         "networks[1].sysnum is 1.5, not a whole number"},
        {"sysnum a string",
         second(R"({"type": "wwivnet", "name": "N", "dir": "d", "sysnum": "1"})"),
         "networks[1].sysnum is a string, not a number"},
        {"sysnum true", second(R"({"type": "wwivnet", "name": "N", "dir": "d", "sysnum": true})"),
         "networks[1].sysnum is a boolean, not a number"},
    };
    for (const FailureCase& c : cases)
        expect_failure(wwiv::parse_networks_json, c);
}

TEST(NetworksJson, HeldToNetworksDatsLimit) {
    // The sizes and indexes below are written for this limit; should it change, the test stops
    // here instead of failing in less clear ways.
    ASSERT_EQ(wwiv::kMaxNetworks, 655);
    std::string entries;
    // 700 entries are 45 more than the limit. The surplus is dropped and the reading still
    // succeeds.
    for (int i = 0; i < 700; ++i) {
        // The comma goes before each entry but the first, because a trailing one would be a parse
        // error.
        if (i != 0)
            entries += ", ";
        // Index 680 lies past the last one kept, 654. Its type is a number and its other members
        // are missing, so the reading would fail if this entry were checked like those before it.
        if (i == 680) {
            entries += R"({"type": 1})";  // past the limit: dropped unexamined
            continue;
        }
        // Name and sysnum both carry the index, so a skipped, repeated or moved entry shows up in
        // the check below.
        entries += R"({"type": "wwivnet", "name": "N)" + std::to_string(i) +
                   R"(", "dir": "d", "sysnum": )" + std::to_string(i) + "}";
    }
    wwiv::NetworksJsonResult result = wwiv::parse_networks_json(networks_with(entries));
    ASSERT_TRUE(result.ok()) << result.error;
    ASSERT_EQ(result.value->size(), 655u);
    for (std::size_t i = 0; i < result.value->size(); ++i) {
        // Fatal on purpose: one entry out of place would put those after it out too, and up to 655
        // failures would say the same thing.
        ASSERT_EQ((*result.value)[i].name, "N" + std::to_string(i));
        ASSERT_EQ((*result.value)[i].sysnum, i);
    }
}

// ---------------------------------------------------------------------------
// What neither file may hold: a NUL in a string or key, a key given twice.
// Two readers could take such a text two ways (WWIV keeps one of two keys,
// this parser another; a NUL ends a name for the system but not in memory).

TEST(StrictJson, NulsAndRepeatedKeysAreRefusedWhereverTheyAre) {
    // The message is cut to 160 bytes: "config." takes 7, the dots 3, which leaves 150 of the 300
    // k's for the expected text.
    const std::string long_key(300, 'k');
    const FailureCase config_cases[] = {
        {"datadir twice", config_with(R"("datadir": "data", "datadir": "other")"),
         "config.datadir is given twice"},
        {"config twice", R"({"config": {"datadir": "a"}, "config": {"datadir": "b"}})",
         "config is given twice"},
        {"twice in a part this tool does not use",
         config_with(R"("datadir": "d", "header": {"n": 1, "m": 2, "n": 3})"),
         "config.header.n is given twice"},
        {"a NUL in datadir", config_with(R"("datadir": "da\u0000ta")"),
         "config.datadir holds a NUL (\\u0000)"},
        {"a NUL in a string this tool does not use",
         config_with(R"("datadir": "d", "systemname": "Vortex\u0000")"),
         "config.systemname holds a NUL (\\u0000)"},
        {"a NUL in a key", config_with(R"("datadir": "d", "da\u0000tadir": "x")"),
         "config has a key holding a NUL (\\u0000)"},
        {"a NUL in a key at the top", R"({"\u0000": 1})",
         "the text has a key holding a NUL (\\u0000)"},
        {"a string at the top with a NUL", R"("\u0000")", "the text holds a NUL (\\u0000)"},
        {"a NUL deep in arrays", R"({"a": [[1, "x"], ["y", "z\u0000"]]})",
         "a[1][1] holds a NUL (\\u0000)"},
        {"a long key twice, cut to one line",
         config_with("\"datadir\": \"d\", \"" + long_key + "\": 1, \"" + long_key + "\": 2"),
         "config." + long_key.substr(0, 150) + "...", true},
    };
    for (const FailureCase& c : config_cases)
        expect_failure(wwiv::parse_config_json, c);

    // A sound entry to stand first, so that the faults below are found in later parts of the list.
    const std::string entry = R"({"type": "wwivnet", "name": "N", "dir": "d", "sysnum": 1})";
    // The settings row lacks type, name, dir and sysnum as well, but the NUL is reported, even
    // though it lies in a member that is not returned.
    const FailureCase networks_cases[] = {
        {"a folder that would lead out of the tree after its NUL",
         networks_with(
             R"({"type": "wwivnet", "name": "N", "dir": "net\u0000/../../outside", "sysnum": 1})"),
         "networks[0].dir holds a NUL (\\u0000)"},
        {"a name twice in the second network",
         networks_with(
             entry + R"(, {"type": "wwivnet", "name": "A", "name": "B", "dir": "d", "sysnum": 2})"),
         "networks[1].name is given twice"},
        {"networks twice", R"({"networks": [], "networks": [)" + entry + "]}",
         "networks is given twice"},
        {"a NUL in settings",
         networks_with(entry + R"(, {"settings": {"auto_add_ini": "\u0000"}})"),
         "networks[1].settings.auto_add_ini holds a NUL (\\u0000)"},
    };
    for (const FailureCase& c : networks_cases)
        expect_failure(wwiv::parse_networks_json, c);
}

TEST(StrictJson, TheSameKeyInEveryObjectAndOtherControlsAreFine) {
    // Every network has its own "name"; sibling and nested objects do not share keys.
    wwiv::NetworksJsonResult networks = wwiv::parse_networks_json(networks_with(
        R"({"type": "wwivnet", "name": "A", "dir": "a", "sysnum": 1, "settings": {"name": "x"}},
           {"type": "wwivnet", "name": "B", "dir": "b\u0001\u001b", "sysnum": 2})"));
    ASSERT_TRUE(networks.ok()) << networks.error;
    ASSERT_EQ(networks.value->size(), 2u);
    EXPECT_EQ((*networks.value)[1].dir, "b\x01\x1b");

    // The inner "config" belongs to the object under "x". It neither counts as a repeat of the top
    // one nor takes its place.
    wwiv::ConfigJsonResult config =
        wwiv::parse_config_json(R"({"config": {"datadir": "d"}, "x": {"config": 1}})");
    ASSERT_TRUE(config.ok()) << config.error;
    EXPECT_EQ(config.value->data_directory, "d");
}

// ---------------------------------------------------------------------------
// What a reading may hold at once: the nesting, the parser's buffer (a
// string, a number, or what comes after one before the next), the keys of
// the open objects. Past each the text is refused at its offset, whatever
// follows, so that no file takes more memory than these.

TEST(StrictJson, WhatWouldHoldMuchMemoryIsRefusedAtItsOffset) {
    // The messages below spell this limit out as 1048576, so a change to the constant has to be
    // made there too.
    constexpr std::size_t kLimit = wwiv::json_text::kMaxTokenBytes;
    // Ends where a value is due, so each text below can add a large value of its own under "x", a
    // member the config reader has no use for.
    const std::string head = R"("datadir": "d", "x": )";
    // Arrays one inside another, n deep and properly closed, so that depth is the only thing that
    // can be wrong with them.
    const auto nested = [](std::size_t n) { return std::string(n, '[') + std::string(n, ']'); };
    // Gives the offset of the first occurrence as text for a message. What is looked for must not
    // occur earlier in the text: the "7" of the long number is the first 7 in its text.
    const auto at = [](const std::string& text, std::string_view what) {
        return std::to_string(text.find(what));
    };
    // Two objects are open where "x" begins: 62 arrays make 64 levels.
    const std::string deepest = config_with(head + nested(62));
    // One array more than the deepest text that is accepted: 2 objects and 63 arrays make 65
    // levels.
    const std::string too_deep = config_with(head + nested(63));
    const std::string long_string = config_with(head + "\"" + std::string(kLimit + 10, 's') + "\"");
    const std::string long_number = config_with(head + std::string(kLimit + 10, '7'));
    // The blanks come before the opening brace, so no string or number has been seen yet and the
    // run is counted from offset 0.
    const std::string blanks = std::string(kLimit + 10, ' ') + config_with(R"("datadir": "d")");
    // A null is neither a string nor a number, so a long list of them counts as one run. That run
    // is measured from the last string before it, the key "x", not from the first bracket.
    std::string nulls = "[null";
    while (nulls.size() <= kLimit)
        nulls += ", null";
    const std::string no_strings = config_with(head + nulls + "]");
    // Each key is short and each value a number, so neither the token limit nor the limit on runs
    // comes into play; only the number of keys open at once can stop this text.
    std::string keys = "{";
    for (int i = 0; i < 100000; ++i)
        keys += (i == 0 ? "\"k" : ", \"k") + std::to_string(i) + "\": 0";
    const std::string many_keys = config_with(head + keys + "}");

    const FailureCase cases[] = {
        {"65 levels", too_deep,
         "the text nests deeper than 64 levels at offset " +
             std::to_string(too_deep.find('[') + 62)},
        {"a string past the limit", long_string,
         "the text holds a string longer than 1048576 bytes at offset " +
             std::to_string(long_string.find("\"s"))},
        {"a number past the limit", long_number,
         "the text holds a number longer than 1048576 bytes at offset " + at(long_number, "7")},
        {"blanks past the limit before anything", blanks,
         "the text runs more than 1048576 bytes without a string or number from offset 0"},
        {"nulls past the limit after the last string", no_strings,
         "the text runs more than 1048576 bytes without a string or number from offset " +
             at(no_strings, "\"x\"")},
        {"more keys in one object than its reading holds", many_keys,
         "config.x has more keys than WWIV's files have at offset ", true},
    };
    for (const FailureCase& c : cases)
        expect_failure(wwiv::parse_config_json, c);
    // That offset is where a key ends, well into the object.
    const std::string error = wwiv::parse_config_json(many_keys).error;
    // The offset is the last word of the message, so what follows the last blank is the number.
    const std::size_t offset = std::stoul(error.substr(error.rfind(' ') + 1));
    EXPECT_EQ(many_keys[offset], '"');
    // The keys are numbered from 0, so an offset beyond "k10000" means that more than ten thousand
    // keys were taken before the refusal.
    EXPECT_GT(offset, many_keys.find("\"k10000\""));

    // The accepted side of the nesting limit: exactly 64 levels, with datadir still read.
    const wwiv::ConfigJsonResult fine = wwiv::parse_config_json(deepest);
    ASSERT_TRUE(fine.ok()) << fine.error;
    EXPECT_EQ(fine.value->data_directory, "d");
    // A string 100 bytes short of the limit passes, and the reading goes on to the member after
    // it.
    const std::string under =
        config_with(head + "\"" + std::string(kLimit - 100, 's') + "\", \"sysopname\": \"S\"");
    ASSERT_TRUE(wwiv::parse_config_json(under).ok());

    // networks.json and subs.json are read the same way: there three and
    // five levels are open where the arrays begin.
    const std::string deep_networks = R"({"networks": [{"settings": )" + nested(70) + "}]}";
    // Searching for "[[" passes over the brackets that belong to the file's own layout. Three
    // levels are open, so the 62nd array is the 65th level, at 61 past the first.
    EXPECT_EQ(wwiv::parse_networks_json(deep_networks).error,
              "the text nests deeper than 64 levels at offset " +
                  std::to_string(deep_networks.find("[[") + 61));
    const std::string deep_subs = R"({"subs": [{"nets": [{"x": )" + nested(70) + "}]}]}";
    // Five levels are open here, so the 60th array is the 65th level, at 59 past the first.
    EXPECT_EQ(wwiv::parse_subs_json(deep_subs).error,
              "the text nests deeper than 64 levels at offset " +
                  std::to_string(deep_subs.find("[[") + 59));
}

// A text given in pieces of any size, as a file is read, is read as it is
// whole: a byte widened for the parser may end a piece, an error's offset
// counts the bytes before the piece it is in.
TEST(JsonText, PiecesOfAnySizeReadAlike) {
    using wwiv::json_text::Member;
    using wwiv::json_text::Shape;
    // The shapes point at one another, and a constexpr pointer needs an object with static
    // storage, hence static for each of them. An entry's shape names only "name", so other members
    // of an entry are read but not kept.
    static constexpr Member kEntryMembers[] = {{"name", &wwiv::json_text::kScalar}};
    static constexpr Shape kEntry{kEntryMembers};
    // The list names no members and gives kEntry as the shape of its elements. The checks at the
    // end show how such a list is read: its elements go to the callback one at a time, and the
    // kept copy stays an empty array.
    static constexpr Shape kList{{}, &kEntry, true};
    static constexpr Member kTopMembers[] = {{"title", &wwiv::json_text::kScalar},
                                             {"list", &kList}};
    static constexpr Shape kTop{kTopMembers};

    const std::string cp437 = "Caf\x82 \xC9\xCD\xBB";
    // The elements are of mixed kinds: an object with a member to leave out, a bare number, and an
    // object whose name is a number. None of these is an error at this level.
    const std::string list =
        R"("list": [{"name": ")" + cp437 + R"(", "x": [1, 2]}, 7, {"name": 2}])";
    // The first text is good and the others each fail in a way of their own: a repeated key, a
    // NUL, nesting, a string one byte too long, a trailing comma, a stray letter. The 5000 blanks
    // are more than the largest piece below, 4096, so that text is split at every size tried.
    const std::string texts[] = {
        R"({"title": ")" + cp437 + R"(", )" + list + "}",
        R"({"title": 1, )" + list + R"(, "title": 2})",
        R"({"list": [{"name": "a\u0000"}]})",
        R"({"list": [{"name": "a"}, )" + std::string(80, '[') + "]}",
        R"({"title": ")" + std::string(wwiv::json_text::kMaxTokenBytes + 1, '\xBA') + "\"}",
        R"({"title": "x",)" + std::string(5000, ' ') + "}",
        // Wrong well before the limit, whose cut the parser never reaches.
        R"({"title": x)" + std::string(wwiv::json_text::kMaxTokenBytes + 1, ' ') + "}",
    };
    for (const std::string& text : texts) {
        // Some of these texts are over a megabyte, so the trace shows only their beginning.
        SCOPED_TRACE(text.substr(0, 60));
        // What a reading leaves behind, gathered so that two runs can be compared, including what
        // was kept before a failure.
        struct Read {
            wwiv::json_text::Reading reading;
            nlohmann::json kept;
            std::vector<nlohmann::json> elements;
        };
        // Starts from an empty Read each time, so nothing from one run can reach the next. The
        // callback returns true to have the reading go on, and copies the element, which it gets
        // only by reference.
        const auto read = [&](wwiv::json_text::Source& source) {
            Read r;
            r.reading = wwiv::json_text::read(
                source, kTop, r.kept, [&](const Shape&, std::size_t, nlohmann::json& element) {
                    r.elements.push_back(element);
                    return true;
                });
            return r;
        };
        wwiv::json_text::TextSource whole(text);
        // The reading of the undivided text is the standard that the divided ones are held to.
        const Read expected = read(whole);
        // Pieces of 1 byte put a boundary after each byte, so within every escape, key and number;
        // 3 and 7 put them at odd places, and 64 and 4096 make boundaries rare.
        for (std::size_t size : {1, 2, 3, 7, 64, 4096}) {
            SCOPED_TRACE(size);
            wwiv::json_text::TextSource pieces(text, size);
            const Read r = read(pieces);
            // Many messages carry a line, column or offset, so equal text also means that
            // positions were counted across pieces without a slip.
            EXPECT_EQ(r.reading.error, expected.reading.error);
            EXPECT_EQ(r.kept, expected.kept);
            EXPECT_EQ(r.elements, expected.elements);
        }
    }
    // What the first of them keeps: the title's bytes, each element as it ended.
    wwiv::json_text::TextSource first(texts[0]);
    nlohmann::json kept;
    std::vector<nlohmann::json> elements;
    const wwiv::json_text::Reading reading = wwiv::json_text::read(
        first, kTop, kept, [&](const Shape& array, std::size_t index, nlohmann::json& element) {
            // Compared by address: the callback is given the very shape of the array being read,
            // which is how a caller with several lists can tell them apart.
            EXPECT_EQ(&array, &kList);
            // Holds only if elements arrive in order, numbered from 0 with no gaps, since one is
            // stored per call.
            EXPECT_EQ(index, elements.size());
            elements.push_back(element);
            return true;
        });
    ASSERT_EQ(reading.error, "");
    // bytes() gives back the string as the file had it, with 0x82 as a single byte and not in the
    // widened form the parser works on.
    EXPECT_EQ(wwiv::json_text::bytes(kept["title"]), cp437);
    EXPECT_EQ(kept["list"], nlohmann::json::array());
    ASSERT_EQ(elements.size(), 3u);
    EXPECT_EQ(wwiv::json_text::bytes(elements[0]["name"]), cp437);
    // The shape of an entry does not name "x", so it was read past and left out.
    EXPECT_FALSE(elements[0].contains("x"));
    EXPECT_EQ(elements[1], 7);
    // A scalar member keeps whatever kind of value it had; checking that a name is a string is
    // left to the caller.
    EXPECT_EQ(elements[2]["name"], 2);
}

TEST(JsonText, AReadingStoppedByItsElementsLooksNoFurther) {
    static constexpr wwiv::json_text::Shape kList{{}, &wwiv::json_text::kScalar, true};
    static constexpr wwiv::json_text::Member kTopMembers[] = {{"list", &kList}};
    static constexpr wwiv::json_text::Shape kTop{kTopMembers};
    // After the second element come a repeated "list" and a word that is not JSON. Either would be
    // an error if the reading went on, so an empty error shows that it stopped.
    wwiv::json_text::TextSource source(R"({"list": [1, 2, 3], "list": 4, broken)");
    nlohmann::json kept;
    std::vector<int> seen;
    const wwiv::json_text::Reading reading = wwiv::json_text::read(
        source, kTop, kept, [&](const wwiv::json_text::Shape&, std::size_t, nlohmann::json& e) {
            seen.push_back(e.get<int>());
            // True after the first element, when one has been seen, and false after the second,
            // which ends the reading before the 3 is handed over.
            return seen.size() < 2;
        });
    // An early stop is no error, so stopped is what tells it from a reading that came to the end
    // of its text.
    EXPECT_TRUE(reading.stopped);
    EXPECT_EQ(reading.error, "");
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));
}

}  // namespace
