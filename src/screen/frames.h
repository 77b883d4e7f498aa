// Frames, fills and saved windows.
#pragma once

#include <cstdint>

namespace screen {

// Frame styles for draw_box; any other value draws double lines as well.
inline constexpr int kBoxDouble = 1;
inline constexpr int kBoxSingle = 2;
inline constexpr int kBoxBlank = 3;

// Shading types for shade_area and shadow_box.
inline constexpr int kShadeLight = 1;      // 0xB0
inline constexpr int kShadeMedium = 2;     // 0xB1
inline constexpr int kShadeDark = 3;       // 0xB2
inline constexpr int kShadeHalfBlock = 4;  // 0xDD

// A heap block: top, bottom, left, right, page, then character and attribute per cell.
using SavedWindow = std::uint8_t;

void draw_box(int top, int bottom, int left, int right, int style, int clear_inside, int fg,
              int bg);
void shade_area(int top, int bottom, int left, int right, int fg, int bg, int type);
void shadow_box(int top, int bottom, int left, int right, int fg, int bg, int type);
// No memory is left to save a screen rectangle: the run cannot go on, and
// the program's top ends it.
struct NoWindowMemory {};

// Throws NoWindowMemory when no memory is left.
SavedWindow* save_window(int top, int bottom, int left, int right);
void restore_window(SavedWindow* window);

// A rectangle saved (save_window) for as long as this lives, put back by
// restore(). One that a run ending early unwinds past is only freed: the
// screen stays as the run left it.
class SavedRectangle {
  public:
    SavedRectangle(int top, int bottom, int left, int right);
    ~SavedRectangle();
    SavedRectangle(const SavedRectangle&) = delete;
    SavedRectangle& operator=(const SavedRectangle&) = delete;
    void restore();

  private:
    SavedWindow* window_;
};

}  // namespace screen
