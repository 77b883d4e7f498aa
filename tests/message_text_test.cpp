// Obtaining and reading the message text on its own: the editor run on a
// private file, what it must leave, and the exact read.
#include "ui/message_text.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>

#include "os/heap.h"
#include "screen/primitives.h"
#include "support/form_session.h"
#include "ui/email_form.h"
#include "ui/forms.h"
#include "ui/post_menu.h"
#include "ui/ssm_form.h"
#include "ui/state.h"
#include "video/grid.h"
#include "video/headless.h"

namespace {

using namespace form_session;

class MessageText : public ::testing::Test {
  protected:
    void SetUp() override {
        session = std::make_unique<Session>();
        // Console messages land in the grid once the screen is up.
        screen::clear_screen(7, 0);
        screen::goto_xy(3, 10);
    }
    std::unique_ptr<Session> session;
};

TEST_F(MessageText, ANamedFileIsReadAsTypedAndNoEditorRuns) {
    session->script("ed", editor_body("ed", "x"));
    session->set_editor("ed");
    session->write("SOME.TXT", "typed");
    const ui::MessageText text = ui::obtain_message_text("SOME.TXT");
    ASSERT_TRUE(text.ok);
    EXPECT_EQ(text.text(), "typed");
    EXPECT_FALSE(text.from_editor);
    EXPECT_FALSE(session->exists("calls.log"));
    EXPECT_EQ(session->read("SOME.TXT"), "typed");
}

// The editor's file is a new one in a folder of its own that only this user
// can enter, never VORTX.TMP of the BBS folder, which another account can
// write: a file left there is neither shown to the editor nor sent, and the
// private folder is gone afterwards.
TEST_F(MessageText, AnEmptyFieldRunsTheEditorOnAFreshFileInAPrivateFolder) {
    session->script("ed",
                    "echo \"$#:$1\" >> calls.log\n"
                    "/usr/bin/stat -c '%a %u' \"${1%/*}\" >> calls.log\n"
                    "if [ -s \"$1\" ]; then echo not-empty >> calls.log; fi\n"
                    "printf 'fresh' > \"$1\"\n");
    session->set_editor("ed");
    session->write("VORTX.TMP", "stale");
    const ui::MessageText text = ui::obtain_message_text("");
    ASSERT_TRUE(text.ok) << text.refusal;
    EXPECT_EQ(text.text(), "fresh");
    EXPECT_TRUE(text.from_editor);
    std::istringstream log(session->read("calls.log"));
    std::string call, folder_mode;
    std::getline(log, call);
    std::getline(log, folder_mode);
    const std::string file = call.substr(2);
    EXPECT_EQ(call.substr(0, 2), "1:");
    EXPECT_EQ(std::filesystem::path(file).filename(), "VORTX.TMP");
    EXPECT_EQ(
        std::filesystem::path(file).parent_path().parent_path(),
        std::filesystem::path(std::getenv("TMPDIR") != nullptr && *std::getenv("TMPDIR") == '/'
                                  ? std::getenv("TMPDIR")
                                  : "/tmp"));
    EXPECT_EQ(folder_mode, "700 " + std::to_string(::getuid()));
    EXPECT_TRUE(log.eof() || log.peek() == EOF) << "the editor found an earlier text";
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(file).parent_path()));
    EXPECT_EQ(session->read("VORTX.TMP"), "stale");
}

// An editor that fails, saves nothing or leaves something other than a
// regular file sends nothing, and says why for the form's last line.
TEST_F(MessageText, AnEditorThatGivesNoTextIsRefusedWithItsReason) {
    struct Case {
        const char* what;
        std::optional<std::string> script;  // none: no editor can be started
        const char* refusal;
    };
    const Case cases[] = {
        {"exits non-zero", "printf 'half' > \"$1\"; exit 3",
         "The editor ended with exit status 3; nothing was sent."},
        {"killed by a signal", "printf 'half' > \"$1\"; kill -9 $$",
         "The editor ended with exit status 137; nothing was sent."},
        {"saves nothing", ":", "The editor left no text; nothing was sent."},
        {"removes the file", "rm \"$1\"", "The editor left no text; nothing was sent."},
        {"leaves a link", "rm \"$1\"; ln -s \"$PWD/bin/secret\" \"$1\"",
         "VORTX.TMP is not a regular file; nothing was sent."},
        {"leaves a folder", "rm \"$1\"; mkdir \"$1\"; : > \"$1/swap\"",
         "VORTX.TMP is not a regular file; nothing was sent."},
        {"none at all", std::nullopt, "No editor could be started; set VISUAL or EDITOR."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        session->write("bin/secret", "the sysop's password");
        if (c.script) {
            session->script("ed", *c.script + "\n");
            session->set_editor("ed");
            setenv("PATH", (session->bin().string() + ":/usr/bin:/bin").c_str(), 1);
        } else {
            session->set_editor("nosuch");
            session->set_visual("nosuch-either");
            setenv("PATH", session->bin().c_str(), 1);
        }
        const ui::MessageText text = ui::obtain_message_text("");
        EXPECT_FALSE(text.ok);
        EXPECT_EQ(text.refusal, c.refusal);
        EXPECT_EQ(video::headless_pending_keys(), 0u);
        // The editor's private folder went, with all it left there.
        EXPECT_TRUE(std::filesystem::is_empty(session->temp()));
        session->set_visual(std::nullopt);
    }
}

// A text that could not go out is what the editor's next file starts with.
TEST_F(MessageText, AKeptTextStartsTheNextEditorsFile) {
    session->script("ed", "cat \"$1\" >> seen.log; printf ' again' >> \"$1\"\n");
    setenv("PATH", (session->bin().string() + ":/usr/bin:/bin").c_str(), 1);
    session->set_editor("ed");
    ui::keep_unsent_text("draft");
    const ui::MessageText kept = ui::obtain_message_text("");
    ASSERT_TRUE(kept.ok);
    EXPECT_EQ(kept.text(), "draft again");
    ui::keep_unsent_text("");
    const ui::MessageText fresh = ui::obtain_message_text("");
    ASSERT_TRUE(fresh.ok);
    EXPECT_EQ(fresh.text(), " again");
    EXPECT_EQ(session->read("seen.log"), "draft");
}

TEST_F(MessageText, TheTextIsReadExactlyIntoCountPlusOneBytes) {
    std::string bytes("\r\n\x00\x1A end\n\xE1", 10);
    session->write("NOTE.TXT", bytes);
    session->set_raw_text();

    // One byte short of count + 1 fails; exactly count + 1 is enough.
    os::heap_set_test_limit(bytes.size());
    push_keys({kEnter});
    EXPECT_FALSE(ui::load_message_text("NOTE.TXT").ok);
    os::heap_set_test_limit(bytes.size() + 1);
    auto text = ui::load_message_text("NOTE.TXT");
    os::heap_set_test_limit(0);

    ASSERT_TRUE(text.ok);
    EXPECT_EQ(text.text(), bytes);
    EXPECT_EQ(text.count, 10u);
    EXPECT_EQ(session->read("NOTE.TXT"), bytes) << "reading deletes nothing";
}

// The form that sends shows it on its last line (and goes on, or closes).
TEST_F(MessageText, NotFoundIsTheRefusalOfTheNamedFile) {
    const std::string before = video::headless_row(4);
    const ui::MessageText text = ui::load_message_text("GONE.TXT");
    EXPECT_FALSE(text.ok);
    EXPECT_TRUE(text.named_file);
    EXPECT_EQ(text.refusal, "GONE.TXT not found.");
    EXPECT_EQ(video::headless_row(4), before);  // nothing drawn, no key read
}

// A name that stands for something else than a file is never "not found":
// what stands there is said.
TEST_F(MessageText, AFolderOrFifoNamedIsSaidToBeOne) {
    std::filesystem::create_directory(session->root() / "NOTE.TXT");
    ASSERT_EQ(::mkfifo((session->root() / "PIPE.TXT").c_str(), 0644), 0);
    const std::pair<const char*, const char*> cases[] = {
        {"NOTE.TXT", "NOTE.TXT: It is a folder, not a regular file."},
        {"PIPE.TXT", "PIPE.TXT: It is a FIFO, not a regular file."},
    };
    for (const auto& [name, said] : cases) {
        SCOPED_TRACE(name);
        const ui::MessageText text = ui::load_message_text(name);
        EXPECT_FALSE(text.ok);
        EXPECT_EQ(text.refusal, said);
    }
}

TEST_F(MessageText, NoMemoryIsWrittenIntoTheScreenAtTheCursor) {
    session->write("NOTE.TXT", "abc");
    os::heap_set_test_limit(3);
    push_keys({'y'});
    EXPECT_FALSE(ui::load_message_text("NOTE.TXT").ok);
    os::heap_set_test_limit(0);
    EXPECT_EQ(video::headless_text(3, 10, 36), "Not enough memory!Not enough memory!");
    EXPECT_EQ(video::headless_pending_keys(), 0u);
    EXPECT_TRUE(session->exists("NOTE.TXT"));
}

}  // namespace
