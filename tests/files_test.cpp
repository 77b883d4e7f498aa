// DOS name semantics of the file layer on a Linux file system.
#include "os/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "support/bbs_fixture.h"

namespace {

using fixture::TempDir;

// The result is a prefix that a file name can be appended to directly. An empty one stays empty,
// since a lone slash would turn the current folder into the root. Letter case is kept: matching
// names is left to resolve_path.
TEST(WwivPrefix, SeparatorsBecomeSlashesAndAMissingFinalOneIsAdded) {
    struct Case {
        const char* stored;
        const char* expected;
    };
    const Case cases[] = {
        {"", ""},
        {"data", "data/"},
        {"data/", "data/"},
        {"DATA\\", "DATA/"},
        {"C:\\WWIV\\NET\\", "C:/WWIV/NET/"},
        {"net\\testnet", "net/testnet/"},
        {"/srv/wwiv/testnet", "/srv/wwiv/testnet/"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(os::wwiv_prefix(c.stored), c.expected) << c.stored;
    }
}

// Runs each test inside its own temporary folder, so the tests can use bare relative names as DOS
// paths would.
class FilesTest : public ::testing::Test {
  protected:
    void SetUp() override { chdir_ = std::make_unique<fixture::ScopedChdir>(dir_.path()); }
    // Ends the stay in the folder before dir_ is destroyed.
    void TearDown() override { chdir_.reset(); }

    // Declared before chdir_ so that it is destroyed after it; the folder must outlast the object
    // that stands in it.
    TempDir dir_;
    std::unique_ptr<fixture::ScopedChdir> chdir_;
};

// Each part of a path is looked up on its own and takes the spelling found on disk.
// "DATA\NET\P-0-0.NET" becomes "Data/Net/P-0-0.NET": both folders are found, while the missing
// file keeps the name asked for, ready to be created.
TEST_F(FilesTest, ComponentsMatchInAnyCaseFolderByFolder) {
    fixture::make_directories("Data/Net");
    fixture::write_text("Data/NetWorks.Dat", "x");
    struct Case {
        const char* asked;
        const char* expected;
    };
    const Case cases[] = {
        {"DATA/NETWORKS.DAT", "Data/NetWorks.Dat"},
        {"data\\networks.dat", "Data/NetWorks.Dat"},
        {"DATA\\NET\\P-0-0.NET", "Data/Net/P-0-0.NET"},  // missing file keeps its own name
        {"NOPE/Sub/FILE", "NOPE/Sub/FILE"},              // everything after a miss as given
        {"./DATA/../data/NETWORKS.DAT", "./Data/../Data/NetWorks.Dat"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(os::resolve_path(c.asked), c.expected) << c.asked;
    }
    // Only the part below the temporary folder is in the wrong case; the folders above it must
    // come back unchanged.
    const std::string absolute = dir_.path() + "/DATA/networks.DAT";
    EXPECT_EQ(os::resolve_path(absolute), dir_.path() + "/Data/NetWorks.Dat");
}

// Needs a file system that tells "net" from "NET". Asked for "Net", neither matches exactly, and
// "NET" wins because capitals sort before small letters in byte order. A fixed order keeps the
// choice from depending on how the folder happens to be listed.
TEST_F(FilesTest, AnExactMatchWinsOverNamesThatDifferOnlyInCase) {
    fixture::make_directories("net");
    fixture::make_directories("NET");
    fixture::write_text("net/a", "lower");
    fixture::write_text("NET/a", "upper");
    EXPECT_EQ(os::resolve_path("net/a"), "net/a");
    EXPECT_EQ(os::resolve_path("NET/a"), "NET/a");
    // No exact match: the first in byte order, every time.
    EXPECT_EQ(os::resolve_path("Net/a"), "NET/a");

    // The exact folder "net" is settled first, then 'A' finds "a" inside it; reading "lower"
    // proves that the other folder was not used.
    os::File lower = os::open_file("net/A", os::OpenMode::read_only);
    ASSERT_TRUE(lower.is_open());
    // Zeroed and longer than the five bytes read, so the text is terminated for the string
    // comparison.
    char text[8] = {};
    EXPECT_EQ(lower.read(text, sizeof text), 5u);
    EXPECT_STREQ(text, "lower");
}

// An exact match of the wrong kind must not win: "data" is a file here, so the search for a folder
// passes over it and takes "DATA".
TEST_F(FilesTest, AFolderIsSoughtAmongFoldersAndAFileAmongFiles) {
    fixture::write_text("data", "a file, not the folder");
    fixture::make_directories("DATA");
    fixture::write_text("DATA/networks.dat", "records");
    fixture::make_directories("p-0-0.net");
    EXPECT_TRUE(os::file_exists("data/NETWORKS.DAT"));
    EXPECT_EQ(os::resolve_path("data/NETWORKS.DAT"), "DATA/networks.dat");
    EXPECT_FALSE(os::file_exists("P-0-0.NET"));  // only a folder of that name
}

// Symbolic links count as what they lead to: the one to a file exists, while those to a folder, to
// a device or to nothing do not.
TEST_F(FilesTest, OnlyRegularFilesExist) {
    fixture::write_text("plain.net", "x");
    fixture::make_directories("folder.net");
    ASSERT_EQ(::mkfifo("fifo.net", 0644), 0);
    ASSERT_EQ(::symlink("plain.net", "link.net"), 0);
    ASSERT_EQ(::symlink("folder.net", "dirlink.net"), 0);
    ASSERT_EQ(::symlink("missing.net", "dangling.net"), 0);
    ASSERT_EQ(::symlink("/dev/null", "device.net"), 0);
    struct Case {
        const char* name;
        bool exists;
    };
    const Case cases[] = {
        {"PLAIN.NET", true},     {"plain.net", true},
        {"LINK.NET", true},      {"FOLDER.NET", false},
        {"FIFO.NET", false},     {"DIRLINK.NET", false},
        {"DANGLING.NET", false}, {"DEVICE.NET", false},
        {"NOTHERE.NET", false},  {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(os::file_exists(c.name), c.exists) << c.name;
    }
}

// The last part must match letter for letter, while the folders before it match in any case. The
// result is the path as spelled on disk, or empty when there is no such file.
TEST_F(FilesTest, AnExactFileHasItsOwnSpellingWhileItsFoldersMatchInAnyCase) {
    fixture::make_directories("Data/sub");
    fixture::write_text("config.json", "{}");
    fixture::write_text("Data/NETWORKS.JSON", "{}");
    fixture::write_text("Data/Networks.json", "{}");
    fixture::make_directories("Data/folder.json");
    // A link's target is read from the link's own folder, so "../config.json" leads from Data back
    // to the file beside it.
    ASSERT_EQ(::symlink("../config.json", "Data/link.json"), 0);
    struct Case {
        // A std::string and not a plain pointer, because the last case builds its paths from the
        // temporary folder at run time.
        std::string asked;
        std::string found;  // empty: none
    };
    const std::vector<Case> cases = {
        {"config.json", "config.json"},
        {"CONFIG.JSON", ""},  // the file is there in another spelling only
        {"data/networks.json", ""},
        {"DATA\\Networks.json", "Data/Networks.json"},
        {"data/NETWORKS.JSON", "Data/NETWORKS.JSON"},
        {"data/folder.json", ""},
        {"DATA/link.json", "Data/link.json"},
        {"nowhere/config.json", ""},
        {"Data/", ""},
        {"", ""},
        {dir_.path() + "/DATA/Networks.json", dir_.path() + "/Data/Networks.json"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(os::exact_file(c.asked), c.found) << c.asked;
    }
}

// Tries each kind of non-regular file in each mode. The names are asked for exactly as created, so
// a refusal comes from the kind of file and not from a failed lookup.
TEST_F(FilesTest, OpeningRefusesAnythingButARegularFile) {
    fixture::make_directories("FOLDER.DAT");
    ASSERT_EQ(::mkfifo("FIFO.DAT", 0644), 0);
    ASSERT_EQ(::symlink("/dev/null", "DEVICE.DAT"), 0);
    ASSERT_EQ(::symlink("FOLDER.DAT", "DIRLINK.DAT"), 0);
    const os::OpenMode modes[] = {os::OpenMode::read_only, os::OpenMode::read_only_no_link,
                                  os::OpenMode::read_write, os::OpenMode::read_write_create};
    for (const char* name : {"FOLDER.DAT", "FIFO.DAT", "DEVICE.DAT", "DIRLINK.DAT"}) {
        for (os::OpenMode mode : modes) {
            // A FIFO without a writer would block a plain open for ever.
            auto opened = std::async(std::launch::async,
                                     [name, mode] { return os::open_file(name, mode).is_open(); });
            // The open runs in another thread so that a blocked one shows up as a timeout after
            // five seconds, with the name of the file that caused it.
            ASSERT_EQ(opened.wait_for(std::chrono::seconds(5)), std::future_status::ready) << name;
            EXPECT_FALSE(opened.get()) << name << " mode " << static_cast<int>(mode);
        }
    }
}

// A plain creating open follows a dangling link and makes the file it points to. Here the open
// must fail and the target must still be missing afterwards.
TEST_F(FilesTest, CreatingNeverFollowsADanglingLink) {
    ASSERT_EQ(::symlink("elsewhere.net", "P-0-0.NET"), 0);
    os::File file = os::open_file("P-0-0.NET", os::OpenMode::read_write_create);
    EXPECT_FALSE(file.is_open());
    EXPECT_EQ(::access("elsewhere.net", F_OK), -1);
}

// Folders others can write (the BBS's own user, doors) may get a link planted
// under a name the program writes or a temporary file it reads: it must then
// touch neither the link's target nor read it.
TEST_F(FilesTest, NamesOthersCanPlantAreNeverOpenedThroughALink) {
    struct Case {
        os::OpenMode mode;
        // Whether the mode may open the link's target. The two plain modes may; the no-link mode
        // and the creating mode must refuse, even though the target is an ordinary file.
        bool follows;
    };
    const Case cases[] = {
        {os::OpenMode::read_only, true},
        {os::OpenMode::read_write, true},
        {os::OpenMode::read_only_no_link, false},
        {os::OpenMode::read_write_create, false},
    };
    fixture::write_text("secret.txt", "private");
    for (const char* link : {"P-0-0.NET", "p-0-0.net", "VORTX.TMP"}) {
        ASSERT_EQ(::symlink("secret.txt", link), 0);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(link) + " mode " + std::to_string(static_cast<int>(c.mode)));
            // Asked in capitals, as the program asks: the lower-case link is found too.
            std::string asked = link;
            // toupper is undefined for negative values, so each character goes through unsigned
            // char first.
            for (char& ch : asked)
                ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            os::File file = os::open_file(asked, c.mode);
            EXPECT_EQ(file.is_open(), c.follows);
        }
        // Removes the link and not its target. It has to go before the next round, or "P-0-0.NET"
        // would remain as an exact match and the lower-case link would never be reached.
        std::filesystem::remove(link);
    }
    // The two following modes did open this file, so its bytes are compared at the end to show
    // that opening alone changed nothing.
    EXPECT_EQ(fixture::read_bytes("secret.txt"), fixture::bytes_of("private"));
}

// The folder is listed as well, since a failed open could still have left an empty file behind.
TEST_F(FilesTest, MissingFilesOpenOnlyWhenCreating) {
    EXPECT_FALSE(os::open_file("NEW.DAT", os::OpenMode::read_only).is_open());
    EXPECT_FALSE(os::open_file("NEW.DAT", os::OpenMode::read_write).is_open());
    EXPECT_EQ(fixture::list_directory(dir_.path()).size(), 0u);
}

// The capitals and backslashes in the path lead to the existing "Net/TestNet", and only the new
// file takes its spelling from the request.
TEST_F(FilesTest, ACreatedFileHasExactlyItsNameInTheFolderAsFound) {
    fixture::make_directories("Net/TestNet");
    os::File file = os::open_file("NET\\TESTNET\\P-0-3.NET", os::OpenMode::read_write_create);
    ASSERT_TRUE(file.is_open());
    ASSERT_TRUE(file.write_all("abc", 3));
    file.close();
    // Listing the folder, and not just looking for the name, would also reveal a second file under
    // another spelling.
    EXPECT_EQ(fixture::list_directory(dir_.path() + "/Net/TestNet"),
              std::vector<std::string>{"P-0-3.NET"});
    struct stat st {};
    ASSERT_EQ(::stat("Net/TestNet/P-0-3.NET", &st), 0);
    // Only the owner's bits are compared; those for group and others may depend on the umask.
    EXPECT_EQ(st.st_mode & 0600, 0600u);
}

// "old packet" is 10 bytes long, so a length of 10 right after opening shows that nothing was cut
// off. The '+' written after seek_end then lands behind the old bytes, and the folder still holds
// one file under its old name.
TEST_F(FilesTest, CreatingOpensAFileThatExistsInAnotherCaseWithoutTruncating) {
    fixture::write_text("p-0-0.net", "old packet");
    os::File file = os::open_file("P-0-0.NET", os::OpenMode::read_write_create);
    ASSERT_TRUE(file.is_open());
    EXPECT_EQ(file.length(), 10);
    EXPECT_EQ(file.seek_end(), 10);
    ASSERT_TRUE(file.write_all("+", 1));
    file.close();
    EXPECT_EQ(fixture::list_directory(dir_.path()), std::vector<std::string>{"p-0-0.net"});
    EXPECT_EQ(fixture::read_bytes("p-0-0.net"), fixture::bytes_of("old packet+"));
}

// The length of 10 after opening shows that the contents were kept; truncate(4) then leaves the
// first four bytes, "0123".
TEST_F(FilesTest, ReadWriteNeitherCreatesNorTruncatesAndTruncateCutsBack) {
    fixture::write_text("VORTX.CFG", "0123456789");
    os::File file = os::open_file("vortx.cfg", os::OpenMode::read_write);
    ASSERT_TRUE(file.is_open());
    EXPECT_EQ(file.length(), 10);
    ASSERT_TRUE(file.truncate(4));
    file.close();
    EXPECT_EQ(fixture::read_bytes("VORTX.CFG"), fixture::bytes_of("0123"));
}

// A short count is not an error: 16 bytes are asked for and 3 come back, and the next read gives 0
// for the end of the file.
TEST_F(FilesTest, ReadStopsShortAtTheEndOfTheFile) {
    fixture::write_text("SHORT.DAT", "abc");
    os::File file = os::open_file("short.dat", os::OpenMode::read_only);
    ASSERT_TRUE(file.is_open());
    char buffer[16] = {};
    EXPECT_EQ(file.read(buffer, sizeof buffer), 3u);
    EXPECT_EQ(file.read(buffer, sizeof buffer), 0u);
}

// The whole of a file up to a limit: what the JSON loaders hold WWIV's files to.
TEST_F(FilesTest, AWholeFileIsReadUpToItsLimitAndOnlyMeasuredPastIt) {
    fixture::write_text("NETWORKS.JSON", "0123456789");
    fixture::make_directories("folder");
    struct Case {
        const char* path;
        std::int64_t limit;
        os::WholeFile::Failure failure;
        const char* bytes;
        std::int64_t length;
    };
    // The limit is inclusive: 10 bytes pass with a limit of 10 and fail with 9. A file that is too
    // large gives no bytes but still reports its true length of 10, while one that can't be opened
    // reports 0.
    const Case cases[] = {
        {"networks.json", 10, os::WholeFile::none, "0123456789", 10},
        {"networks.json", 9, os::WholeFile::too_large, "", 10},
        {"missing.json", 10, os::WholeFile::cannot_open, "", 0},
        {"folder", 10, os::WholeFile::cannot_open, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " limit " + std::to_string(c.limit));
        const os::WholeFile whole = os::read_whole_file(c.path, c.limit);
        EXPECT_EQ(whole.failure, c.failure);
        EXPECT_EQ(whole.bytes, c.bytes);
        EXPECT_EQ(whole.length, c.length);
    }
}

TEST_F(FilesTest, PacketSearchFindsRegularFilesOnly) {
    struct Case {
        const char* what;
        // Prepares the folder for the case and returns nothing, which the ASSERT macros need in
        // the function that uses them.
        std::function<void()> make;
        bool found;
    };
    // The pattern has to cover the whole name. "P.NET" fits because the star may stand for
    // nothing; "XP.NET" fails at the front, and "P-0-0.NETX" and "P-0-0.NE" fail at the end.
    const Case cases[] = {
        {"empty folder", [] {}, false},
        {"lower-case packet", [] { fixture::write_text("net/p-0-1.net", "x"); }, true},
        {"upper-case packet", [] { fixture::write_text("net/P-0-0.NET", "x"); }, true},
        {"shortest match", [] { fixture::write_text("net/P.NET", "x"); }, true},
        {"folder named like a packet", [] { fixture::make_directories("net/P-0-0.NET"); }, false},
        {"fifo named like a packet", [] { ASSERT_EQ(::mkfifo("net/P-0-0.NET", 0644), 0); }, false},
        {"link to a packet",
         [] {
             fixture::write_text("elsewhere", "x");
             ASSERT_EQ(::symlink("../elsewhere", "net/P-0-0.NET"), 0);
         },
         true},
        {"other files only",
         [] {
             fixture::write_text("net/LOCAL.NET", "x");
             fixture::write_text("net/XP.NET", "x");
             fixture::write_text("net/P-0-0.NETX", "x");
             fixture::write_text("net/P-0-0.NE", "x");
         },
         false},
    };
    for (const Case& c : cases) {
        // Each case starts from an empty "net", or a packet from the case before would be found
        // again. "elsewhere" lies outside it and is removed separately.
        std::filesystem::remove_all("net");
        std::filesystem::remove_all("elsewhere");
        fixture::make_directories("net");
        c.make();
        // The prefix is given with and without its final separator, and both must search the same
        // folder.
        EXPECT_EQ(os::find_first_matching("NET\\", "P*.NET"), c.found) << c.what;
        EXPECT_EQ(os::find_first_matching("net", "P*.NET"), c.found) << c.what;
    }
}

TEST_F(FilesTest, SearchWithAnEmptyPrefixLooksInTheCurrentFolder) {
    EXPECT_FALSE(os::find_first_matching("", "LOCAL.NET"));
    fixture::write_text("local.net", "x");
    EXPECT_TRUE(os::find_first_matching("", "LOCAL.NET"));
    // The question mark takes the 't', which leaves nothing for the X to match.
    EXPECT_FALSE(os::find_first_matching("", "LOCAL.NE?X"));
    EXPECT_TRUE(os::find_first_matching("", "L?CAL.*"));
    // A missing folder counts as no match and not as an error.
    EXPECT_FALSE(os::find_first_matching("NOSUCH\\", "LOCAL.NET"));
}

// The second delete finds nothing left and returns false. A folder is refused even when its name
// matches exactly, and the listing confirms that it survived.
TEST_F(FilesTest, DeleteRemovesAFileInAnyCaseButNoFolder) {
    fixture::write_text("vortx.tmp", "x");
    fixture::make_directories("FOLDER.TMP");
    EXPECT_TRUE(os::delete_file("VORTX.TMP"));
    EXPECT_FALSE(os::delete_file("VORTX.TMP"));
    EXPECT_FALSE(os::delete_file("FOLDER.TMP"));
    EXPECT_EQ(fixture::list_directory(dir_.path()), std::vector<std::string>{"FOLDER.TMP"});
}

// Compares the open file itself with what the name leads to now. That the name exists isn't
// enough: a file deleted and made again has the same name but is another file. Nor is a link that
// leads back to the open file, since the name then belongs to the link.
TEST_F(FilesTest, AnOpenFileKnowsWhetherItsNameStillNamesIt) {
    struct Case {
        const char* what;
        std::function<void()> after_open;
        const char* asked;
        bool named;
    };
    const Case cases[] = {
        {"untouched", [] {}, "P-0-0.NET", true},
        {"asked in another case", [] {}, "p-0-0.net", true},
        {"deleted", [] { std::filesystem::remove("P-0-0.NET"); }, "P-0-0.NET", false},
        {"deleted and made again",
         [] {
             std::filesystem::remove("P-0-0.NET");
             fixture::write_text("P-0-0.NET", "new");
         },
         "P-0-0.NET", false},
        {"renamed away", [] { std::filesystem::rename("P-0-0.NET", "KEPT.NET"); }, "P-0-0.NET",
         false},
        {"a link to it put in its place",
         [] {
             std::filesystem::rename("P-0-0.NET", "KEPT.NET");
             std::filesystem::create_symlink("KEPT.NET", "P-0-0.NET");
         },
         "P-0-0.NET", false},
    };
    for (const Case& c : cases) {
        // Clears what the case before left, such as KEPT.NET or a link. The entries are bare
        // names, which works because the temporary folder is the current one.
        for (const std::string& entry : fixture::list_directory(dir_.path()))
            std::filesystem::remove(entry);
        fixture::write_text("P-0-0.NET", "old");
        os::File file = os::open_file("P-0-0.NET", os::OpenMode::read_write);
        ASSERT_TRUE(file.is_open()) << c.what;
        // The file stays open while its name is changed, so the handle still refers to the
        // original even after a delete.
        c.after_open();
        EXPECT_EQ(file.is_named(c.asked), c.named) << c.what;
    }
}

}  // namespace
