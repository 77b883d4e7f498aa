// How the os files find a path while the process is root: links only when
// root made them in a folder nobody else can write, never out of the main
// directory by "..", no new file in an absolute folder root does not own, no
// program or editor another account could have written. And the same calls
// as another account behave as they always did.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "os/editor.h"
#include "os/files.h"
#include "os/process.h"
#include "os/spawn.h"
#include "support/bbs_fixture.h"
#include "support/second_account.h"
#include "support/tool_run.h"

namespace {

namespace fs = std::filesystem;
using fixture::TempDir;
using second_account::give_to_nobody;
using second_account::kNobody;
using second_account::kNogroup;

// Takes up to 64 bytes in a single read, enough for the short texts these tests write. The string
// is then cut to the count read, so that no padding zeros upset the comparison.
std::string contents(os::File& file) {
    std::string text(64, '\0');
    text.resize(file.read(text.data(), text.size()).value);
    return text;
}

class GuardedPaths : public ::testing::Test {
  protected:
    void SetUp() override {
        VX_NEEDS_ROOT();
        // The main directory one below the test's own folder: what a path
        // climbing out of it would reach is the test's too, whatever else
        // the temporary folder holds.
        ASSERT_TRUE(fs::create_directory(dir_ / "main"));
        chdir_ = std::make_unique<fixture::ScopedChdir>(dir_ / "main");
        fixture::write_text("real.txt", "root's own");
        fixture::make_directories("Real");
        fixture::write_text("Real/File.txt", "in a folder");
    }
    void TearDown() override { chdir_.reset(); }

    TempDir dir_;
    // Held by pointer so that the change of directory can begin in SetUp, after the root check,
    // and end in TearDown, while dir_ still exists.
    std::unique_ptr<fixture::ScopedChdir> chdir_;
};

// Each case builds one link, opens one path and expects either the target's text or the refusal
// untrusted_link.
TEST_F(GuardedPaths, ALinkIsFollowedOnlyWhenRootMadeItInAFolderOnlyRootCanWrite) {
    struct Case {
        const char* what;
        // Runs inside the case's own folder, so the relative names it makes land beside that
        // folder's real.txt.
        std::function<void()> make;
        const char* open;
        const char* read;  // nullptr: refused as a link another account could have made
    };
    const Case cases[] = {
        {"root's link in root's folder", [] { fs::create_symlink("real.txt", "link.txt"); },
         "link.txt", "root's own"},
        {"root's link to a folder, found in any letter case",
         [] { fs::create_directory_symlink("Real", "DirLink"); }, "DIRLINK/FILE.TXT",
         "in a folder"},
        {"root's link whose target climbs out of its folder",
         [] {
             // The target counts from the link's folder: sub/up with "../real.txt" is real.txt in
             // the main directory. The ".." inside a link is therefore no climb out of it.
             fixture::make_directories("sub");
             fs::create_symlink("../real.txt", "sub/up");
         },
         "sub/up", "root's own"},
        {"a link nobody owns",
         [] {
             fs::create_symlink("real.txt", "link.txt");
             // What decides the case is the owner of the link; the text behind it is the same as
             // in the first case.
             give_to_nobody("link.txt");
         },
         "link.txt", nullptr},
        {"a folder on the way that is nobody's link",
         [] {
             // The last name, File.txt, is a plain file, so the refusal has to come from a check
             // of the folders on the way and not just of the end of the path.
             fs::create_directory_symlink("Real", "other");
             give_to_nobody("other");
         },
         "other/File.txt", nullptr},
        {"root's link in a folder all may write (sticky or not)",
         [] {
             // The mode is set by chmod afterwards because the umask does not apply there. Link
             // and folder are both root's, so the write bits alone cause the refusal.
             fixture::make_directories("pub");
             ::chmod("pub", 01777);
             fs::create_symlink("../real.txt", "pub/link");
         },
         "pub/link", nullptr},
        {"root's link in a folder another group may write",
         [] {
             fixture::make_directories("team");
             // The folder keeps root as its owner and gets a foreign group. Mode 0775 then lets
             // that group write while others may not, so this case fails if only the bits for
             // others are looked at.
             ASSERT_EQ(::chown("team", 0, kNogroup), 0);
             ::chmod("team", 0775);
             fs::create_symlink("../real.txt", "team/link");
         },
         "team/link", nullptr},
        {"root's link in a folder nobody owns",
         [] {
             fixture::make_directories("theirs");
             give_to_nobody("theirs");
             // Made after the folder changed hands, and by root, so the link is root's own and the
             // folder's owner is the one thing wrong.
             fs::create_symlink("../real.txt", "theirs/link");
         },
         "theirs/link", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Two cases make a link.txt, and creating a link over an existing name throws, so every
        // case gets an empty folder and its own copies of the files.
        TempDir here;
        fixture::ScopedChdir in(here.path());
        fixture::write_text("real.txt", "root's own");
        fixture::make_directories("Real");
        fixture::write_text("Real/File.txt", "in a folder");
        c.make();
        os::File file = os::open_file(c.open, os::OpenMode::read_only);
        if (c.read != nullptr) {
            ASSERT_TRUE(file.is_open()) << file.reason();
            EXPECT_EQ(contents(file), c.read);
        } else {
            EXPECT_FALSE(file.is_open());
            // A path that was simply not found would also leave the file closed; the failure code
            // shows that the link was seen and refused.
            EXPECT_EQ(file.error(), os::Failure::untrusted_link) << file.reason();
            // The existence check has to agree with the open: a link root may not follow counts as
            // no file.
            EXPECT_FALSE(os::file_exists(c.open));
        }
    }
}

TEST_F(GuardedPaths, ARelativePathMayNotClimbOutOfTheMainDirectory) {
    fixture::make_directories("a/b");
    struct Case {
        const char* path;
        bool refused;
    };
    const Case cases[] = {
        {"../real.txt", true},      {"..", true},
        {"a/../../real.txt", true}, {"a/b/../../../x", true},
        {"a/../real.txt", false},   {"./a/b/../../real.txt", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        os::File file = os::open_file(c.path, os::OpenMode::read_only);
        EXPECT_EQ(file.is_open(), !c.refused) << file.reason();
        if (c.refused) {
            EXPECT_EQ(file.error(), os::Failure::leaves_main_directory);
        }
        os::File created = os::open_file(c.path, os::OpenMode::read_write_create);
        EXPECT_EQ(created.is_open(), !c.refused) << created.reason();
    }
    EXPECT_FALSE(fs::exists(dir_ / "x"));
    EXPECT_EQ(os::open_directory("a/../..", false).error, os::Failure::leaves_main_directory);
    // Refused, it is still named as resolve_path names every path.
    EXPECT_EQ(os::resolve_path("A\\..\\..\\x\\"), "A/../../x/");
}

// Audit point 10: ".." is the folder's parent as the system takes it, which
// must be the folder the walk came from; a folder moved meanwhile has
// another, and the walk is refused rather than going on from either (the
// one it came from is no longer what the path names, the other is the
// account's choice). Nobody moves a folder of its own away and back as fast
// as it can while root walks into it and out again.
TEST_F(GuardedPaths, DotDotIntoAFolderMovedMeanwhileIsRefused) {
    fixture::make_directories("a/b");
    fixture::make_directories("elsewhere");
    fixture::write_text("a/f.txt", "in a");
    fixture::write_text("elsewhere/f.txt", "elsewhere");
    give_to_nobody((dir_ / "main/a"));
    give_to_nobody((dir_ / "main/elsewhere"));
    const std::string from = dir_ / "main/a/b";
    const std::string to = dir_ / "main/elsewhere/b";
    int refused = 0;
    int read = 0;
    {
        second_account::Meanwhile moving([&] {
            ::rename(from.c_str(), to.c_str());
            ::rename(to.c_str(), from.c_str());
        });
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (refused < 50 && std::chrono::steady_clock::now() < give_up) {
            os::File file = os::open_file("a/b/../b/../b/../f.txt", os::OpenMode::read_only);
            if (!file.is_open()) {
                refused += file.error() == os::Failure::replaced_meanwhile;
                continue;
            }
            ++read;
            ASSERT_EQ(contents(file), "in a") << "after " << read << " reads";
        }
    }
    // Some walks met the folder moved and were refused; none went with it.
    EXPECT_GT(refused, 0) << read << " reads";
}

// ".." after a link root trusts is its target's parent, as the system takes
// it, so root opens the file anyone else would.
TEST_F(GuardedPaths, DotDotAfterALinkIsTheTargetsParent) {
    // The two files of the same name tell the readings apart: cancelling "link/.." as text gives
    // the one beside the link, following the link to deep/er and going up gives deep/here.txt.
    fixture::make_directories("deep/er");
    fixture::write_text("deep/here.txt", "beside the target");
    fixture::write_text("here.txt", "beside the link");
    fs::create_directory_symlink("deep/er", "link");
    os::File file = os::open_file("link/../here.txt", os::OpenMode::read_only);
    ASSERT_TRUE(file.is_open()) << file.reason();
    EXPECT_EQ(contents(file), "beside the target");
    // The letter case is matched to the disk, but "link/.." is kept as it is, since shortening it
    // would name the other file.
    EXPECT_EQ(os::resolve_path("LINK/../HERE.TXT"), "link/../here.txt");
}

TEST_F(GuardedPaths, AFileIsCreatedInAnAbsoluteFolderOnlyWhenRootOwnsIt) {
    TempDir roots;
    TempDir theirs;
    // Root could write in this folder whatever its owner, so a refusal below comes from the os
    // files' own rule and not from the file system's permissions.
    give_to_nobody(theirs.path());
    os::File mine = os::open_file(roots / "P-0-0.NET", os::OpenMode::read_write_create);
    EXPECT_TRUE(mine.is_open()) << mine.reason();
    os::File refused = os::open_file(theirs / "P-0-0.NET", os::OpenMode::read_write_create);
    EXPECT_EQ(refused.error(), os::Failure::folder_not_roots);
    EXPECT_FALSE(fs::exists(theirs / "P-0-0.NET"));
    // A folder opened to make files in is refused alike; to read, it is not.
    EXPECT_EQ(os::open_directory(theirs.path(), true).error, os::Failure::folder_not_roots);
    const os::Result<int> listing = os::open_directory(theirs.path(), false);
    EXPECT_TRUE(listing) << listing.reason();
    ::close(listing.value);
    const os::Result<int> own = os::open_directory(roots.path(), true);
    EXPECT_TRUE(own) << own.reason();
    ::close(own.value);
    // Reading from there is another matter: root reads what its sysop names.
    fixture::write_text(theirs / "text", "theirs");
    os::File read = os::open_file(theirs / "text", os::OpenMode::read_only);
    EXPECT_TRUE(read.is_open()) << read.reason();
}

// The editor's private folder: TMPDIR is taken only when it and every folder
// above it are root's and no other account can write them (sticky ones
// aside), else /tmp, said; so no account can rename a folder on the way and
// have root's editor save over a file of root's.
TEST_F(GuardedPaths, TmpdirIsUsedOnlyWhenEveryFolderOfItIsRootsAlone) {
    TempDir roots;
    TempDir theirs;
    TempDir behind;
    give_to_nobody(theirs.path());
    second_account::as_nobody([&] { fs::create_directory_symlink(behind.path(), theirs / "tmp"); });
    // A folder of root's inside theirs: they can rename it while root edits.
    fs::create_directory(theirs / "roots");
    fs::create_directory(roots / "open");
    ::chmod((roots / "open").c_str(), 0777);
    fs::create_directory(roots / "sticky");
    ::chmod((roots / "sticky").c_str(), 01777);
    struct Case {
        const char* what;
        std::string tmpdir;
        std::string why;  // empty: made there
    };
    const Case cases[] = {
        {"root's folder", roots.path(), ""},
        {"a sticky folder of root's, as /tmp", roots / "sticky", ""},
        {"another account's folder", theirs.path(), "is not root's"},
        {"through another account's link", theirs / "tmp",
         "cannot be used: It is a link another account could have made, which root does not "
         "follow"},
        {"root's folder in another account's", theirs / "roots",
         "is below " + theirs.path() + ", which is not root's"},
        {"root's folder that every account can write", roots / "open", "can be written by others"},
    };
    const char* kept = std::getenv("TMPDIR");
    const std::optional<std::string> before =
        kept ? std::optional<std::string>(kept) : std::nullopt;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ::setenv("TMPDIR", c.tmpdir.c_str(), 1);
        {
            os::PrivateFolder folder;
            ASSERT_TRUE(folder.ok()) << folder.error();
            EXPECT_EQ(fs::status(folder.path()).permissions() & fs::perms::all,
                      fs::perms::owner_all);
            EXPECT_FALSE(folder.create_file("VORTX.TMP", "text").empty()) << folder.error();
            if (c.why.empty()) {
                EXPECT_EQ(fs::path(folder.path()).parent_path(), fs::path(c.tmpdir));
                EXPECT_EQ(folder.notice(), "");
            } else {
                EXPECT_EQ(fs::path(folder.path()).parent_path(), fs::path("/tmp"));
                EXPECT_EQ(folder.notice(), "TMPDIR " + c.tmpdir + " " + c.why +
                                               ": root makes the editor's folder in /tmp.");
            }
        }
        // Gone with its files once done; none made where it was refused.
        EXPECT_EQ(tool_run::list_dir(roots.path()), (std::vector<std::string>{"open", "sticky"}));
        EXPECT_TRUE(fs::is_empty(roots / "sticky"));
        EXPECT_EQ(tool_run::list_dir(theirs.path()), (std::vector<std::string>{"roots", "tmp"}));
        EXPECT_TRUE(fs::is_empty(theirs / "roots"));
        EXPECT_TRUE(fs::is_empty(behind.path()));
    }
    if (before)
        ::setenv("TMPDIR", before->c_str(), 1);
    else
        ::unsetenv("TMPDIR");
}

TEST_F(GuardedPaths, AListingShowsAPlantedLinkSoItsOpenSaysWhyButGivesNoWork) {
    fixture::make_directories("net");
    fixture::write_text("net/P-0-1.NET", "a packet");
    fs::create_symlink("../real.txt", "net/P-0-0.NET");
    give_to_nobody("net/P-0-0.NET");
    // Both names are expected, the refused link included, and in name order although P-0-1.NET was
    // made first.
    EXPECT_EQ(os::find_matching("net", "P*.NET"),
              (std::vector<std::string>{"net/P-0-0.NET", "net/P-0-1.NET"}));
    fs::remove("net/P-0-1.NET");
    // With the real packet gone the link is the only match left, and it must not be handed out as
    // work to do.
    EXPECT_FALSE(os::find_first_matching("net", "P*.NET"));
    // Removing it takes the link away, never what it points at.
    EXPECT_TRUE(os::delete_file("net/P-0-0.NET"));
    EXPECT_TRUE(fs::exists("real.txt"));
}

// A program file and the folder it stands in must both be root's alone, and
// every folder above them root's, and writable by no other account unless
// sticky.
TEST_F(GuardedPaths, AProgramOrEditorAnotherAccountCouldHaveWrittenIsNotFound) {
    struct Case {
        const char* what;
        std::function<void(const std::string& bin)> make;
        const char* why;         // nullptr: found; {bin} stands for the folder
        const char* under = "";  // the folder of bin that PATH names
    };
    const auto program = [](const std::string& path, unsigned mode) {
        fixture::write_text(path, "#!/bin/sh\n");
        ::chmod(path.c_str(), mode);
    };
    const Case cases[] = {
        {"root's, in root's folder", [&](const std::string& bin) { program(bin + "/ed", 0755); },
         nullptr},
        {"nobody's",
         [&](const std::string& bin) {
             program(bin + "/ed", 0755);
             give_to_nobody(bin + "/ed");
         },
         "belongs to another account"},
        {"root's, writable by all", [&](const std::string& bin) { program(bin + "/ed", 0777); },
         "is writable by others"},
        {"root's, in a folder nobody owns",
         [&](const std::string& bin) {
             program(bin + "/ed", 0755);
             give_to_nobody(bin);
         },
         "is in a folder others can write"},
        {"root's, in root's folder inside one nobody owns",
         [&](const std::string& bin) {
             fs::create_directory(bin + "/sub");
             program(bin + "/sub/ed", 0755);
             ASSERT_EQ(::lchown(bin.c_str(), kNobody, kNogroup), 0);
         },
         "is below {bin}, which is not root's", "sub/"},
        {"a link nobody made to root's program",
         [&](const std::string& bin) {
             program(bin + "/real", 0755);
             fs::create_symlink("real", bin + "/ed");
             give_to_nobody(bin + "/ed");
         },
         "is a link others could have made"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir top;
        c.make(top.path());
        const std::string bin = top / c.under;
        ::setenv("PATH", bin.c_str(), 1);
        const std::optional<std::string> editor = os::find_editor("ed");
        const std::optional<std::string> found =
            os::find_program("ED", os::ProgramSearch::path_only);
        ::setenv("PATH", "/usr/bin:/bin", 1);
        if (c.why == nullptr) {
            EXPECT_EQ(editor, top / "ed");
            EXPECT_EQ(found, top / "ed");
            continue;
        }
        EXPECT_EQ(editor, std::nullopt);
        EXPECT_EQ(found, std::nullopt);
        ::setenv("PATH", bin.c_str(), 1);
        std::string why = c.why;
        if (const std::size_t at = why.find("{bin}"); at != std::string::npos)
            why.replace(at, 5, top.path());
        const std::string file = fs::path(bin + "/ed").lexically_normal().string();
        EXPECT_EQ(os::editor_refusal("ed"), file + " " + why);
        EXPECT_EQ(os::program_refusal("ED", os::ProgramSearch::path_only), file + " " + why);
        ::setenv("PATH", "/usr/bin:/bin", 1);
    }
}

// The same calls as an account that is not root: links and ".." are the
// file system's business, as before.
TEST(GuardedPathsAsAnotherAccount, LinksDotsAndProgramsAreTakenAsTheyAlwaysWere) {
    VX_NEEDS_ROOT();
    TempDir here;
    ASSERT_EQ(::chown(here.path().c_str(), kNobody, kNogroup), 0);
    // Done in a child because a process that gives up root this way cannot take it back, and later
    // tests need it. The exit code names the step that failed: 10 the change of account, 11 the
    // link, 12 the "..", 13 the editor.
    const fixture::ChildResult run = fixture::run_in_child([&] {
        // The group goes first: once the user is no longer root, the process may not change its
        // group.
        if (::setgid(kNogroup) != 0 || ::setuid(kNobody) != 0)
            ::_exit(10);
        fixture::ScopedChdir in(here.path());
        fixture::make_directories("sub");
        fixture::write_text("real.txt", "x");
        fs::create_symlink("real.txt", "link.txt");
        ::chmod(".", 0777);
        fixture::write_text("ed", "#!/bin/sh\n");
        ::chmod("ed", 0777);
        ::setenv("PATH", here.path().c_str(), 1);
        if (!os::open_file("link.txt", os::OpenMode::read_only).is_open())
            ::_exit(11);
        // Goes into sub, up twice to the folder's parent, then back in by the folder's own name.
        // As root the same path would be refused for leaving the main directory.
        if (!os::open_file("sub/../../" + fs::path(here.path()).filename().string() + "/real.txt",
                           os::OpenMode::read_only)
                 .is_open())
            ::_exit(12);
        // The program and its folder are both open to all, two reasons for root to refuse it; here
        // it is found and the refusal text is empty.
        if (!os::find_editor("ed") || !os::editor_refusal("ed").empty())
            ::_exit(13);
        ::_exit(0);
    });
    EXPECT_EQ(run.exit_code, 0) << run.err;
}

}  // namespace
