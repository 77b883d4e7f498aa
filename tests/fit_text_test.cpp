// Lines shortened to fit a row: in the name they hold, keeping its end, or,
// when that is not enough, in their own middle.
#include "screen/fit_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(FitText, ANameIsShortenedInItsMiddleKeepingItsEnd) {
    struct Case {
        const char* what;
        std::string text;
        std::size_t width;
        std::string name;
        std::string fitted;
    };
    const std::string path = "/srv/bbs/some/deeper/folder/of/the/tree";
    // A cut keeps a third of the remaining characters, rounded down, before the dots and the rest
    // after. The 39-character path with 32 characters around it at width 60 gets 28: 8, the dots,
    // 17. In the last row 61 characters around the path would leave it only 9, so the whole text
    // is cut: 67 kept, split 22 and 45.
    const Case cases[] = {
        {"it fits", "Running as vxbbs, the owner of /srv/bbs.", 80, "/srv/bbs",
         "Running as vxbbs, the owner of /srv/bbs."},
        {"exactly", "abcdef", 6, "", "abcdef"},
        {"the path's middle goes, its end stays", "Running as vxbbs, the owner of " + path + ".",
         60, path, "Running as vxbbs, the owner of /srv/bbs...older/of/the/tree."},
        {"a name before the file",
         "Sent to Bartholomew Quincy Featherstonehaugh (1:2/3.4) on FidoNet: P-0-12.NET", 70,
         "Bartholomew Quincy Featherstonehaugh",
         "Sent to Bartholo... Featherstonehaugh (1:2/3.4) on FidoNet: P-0-12.NET"},
        {"its last occurrence", "x/a: cannot read x/a/b/c/d/e/f/g/h/i/j/k/l", 30,
         "x/a/b/c/d/e/f/g/h/i/j/k/l", "x/a: cannot read x/a...i/j/k/l"},
        {"no name: the text's own middle", "0123456789abcdefghijklmnopqrstuvwxyz", 20, "",
         "01234...opqrstuvwxyz"},
        {"a name not in the text", "0123456789abcdefghijklmnopqrstuvwxyz", 20, "nowhere",
         "01234...opqrstuvwxyz"},
        {"the rest leaves the name too little room", std::string(60, 'r') + " " + path, 70, path,
         std::string(22, 'r') + "..." + std::string(5, 'r') + " " + path},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string fitted = screen::fit_text(c.text, c.width, c.name);
        EXPECT_EQ(fitted, c.fitted);
        // Guards the table too: an expected string longer than its width would pass the comparison
        // above.
        EXPECT_LE(fitted.size(), c.width);
    }
}

TEST(FitText, NoWidthIsTooSmall) {
    // These widths are all below the text's 19 characters, so the result must be cut and still
    // fill the width exactly.
    for (std::size_t width = 0; width <= 8; ++width) {
        SCOPED_TRACE(width);
        const std::string fitted = screen::fit_text("a long line of text", width);
        EXPECT_EQ(fitted.size(), width);
        // Widths 1 and 2 cannot hold three dots, so only a tail of the text passes there; at 0 the
        // empty string counts as a tail.
        EXPECT_TRUE(std::string("a long line of text").ends_with(fitted) ||
                    fitted.find("...") != std::string::npos);
    }
}

}  // namespace
