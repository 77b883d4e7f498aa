// Obtaining and reading the message file on its own: the editor run, the
// exact read, and which file may be deleted.
#include "ui/message_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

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

TEST_F(MessageText, ANamedFileIsReturnedAsTypedAndNoEditorRuns) {
    session->script("ed", editor_body("ed", "x"));
    session->set_editor("ed");
    char field[81] = "SOME.TXT";
    EXPECT_EQ(ui::get_message_file(field), "SOME.TXT");
    EXPECT_STREQ(field, "SOME.TXT");
    EXPECT_FALSE(session->exists("calls.log"));
}

TEST_F(MessageText, AnEmptyFieldRunsTheEditorOnALeftOverTemporaryFile) {
    // The editor sees the earlier text: nothing removes it first.
    session->script("ed",
                    "echo \"$#:$1\" >> calls.log\n"
                    "if [ -f \"$1\" ]; then printf ' again' >> \"$1\"; fi\n");
    session->set_editor("ed");
    session->write("VORTX.TMP", "earlier");
    char field[81] = {};
    EXPECT_EQ(ui::get_message_file(field), "VORTX.TMP");
    EXPECT_STREQ(field, "VORTX.TMP");
    EXPECT_EQ(session->read("calls.log"), "1:VORTX.TMP\n");
    EXPECT_EQ(session->read("VORTX.TMP"), "earlier again");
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

TEST_F(MessageText, NotFoundStandsOnItsOwnLineUntilAnExtendedKeyIsRead) {
    push_keys({kF1});
    EXPECT_FALSE(ui::load_message_text("GONE.TXT").ok);
    EXPECT_EQ(video::headless_text(4, 0, 20), "GONE.TXT not found. ");
    EXPECT_EQ(video::headless_attr(4, 0), 0x07);
    int row = 0, column = 0;
    video::video_get_cursor(row, column);
    EXPECT_EQ(row, 5);
    EXPECT_EQ(column, 0);
    // Both bytes of F1 were taken: nothing is left for the caller's menu.
    EXPECT_EQ(video::headless_pending_keys(), 0u);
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

struct DeleteCase {
    std::string name;
    bool temporary_file_kept;
};
void PrintTo(const DeleteCase& c, std::ostream* os) {
    *os << c.name;
}

class DeleteMessageFile : public MessageText, public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(DeleteMessageFile, OnlyTheExactNameVortxTmpIsDeleted) {
    session->write("VORTX.TMP", "t");
    session->write("NOTE.TXT", "n");
    ui::delete_message_file(GetParam().name);
    EXPECT_EQ(session->exists("VORTX.TMP"), GetParam().temporary_file_kept) << GetParam().name;
    EXPECT_TRUE(session->exists("NOTE.TXT"));
}

INSTANTIATE_TEST_SUITE_P(Names, DeleteMessageFile,
                         ::testing::Values(DeleteCase{"VORTX.TMP", false},
                                           DeleteCase{"vortx.tmp", true},
                                           DeleteCase{"./VORTX.TMP", true},
                                           DeleteCase{"NOTE.TXT", true}));

}  // namespace
