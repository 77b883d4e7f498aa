/*
 * Passes a program's output to libvterm and reads the resulting grid back as glyphs and pens.
 * Unless the emulation is plain, feed cuts the bytes into whole characters and control functions,
 * keeps an unfinished tail in carry_, and has feed_token rewrite what the emulated terminal would
 * treat differently before inject hands it on. During those writes libvterm calls the static on_
 * functions, which find their Screen through the user pointer and update its flags and counters.
 * Reading goes the other way: shown turns a libvterm cell into a Shown, and picture copies the
 * grid, cursor and flags, so later feeds leave it unchanged.
 */
#include "support/vterm_screen.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "video/cp437.h"

namespace emu {

namespace {

// Control functions that blank cells: what bce decides the colour of.
constexpr std::string_view kErasingFinals = "JKX@LM";

// The length test also covers callers that look at token[2]; the shortest sequence, such as ESC [
// J, is three bytes.
bool is_csi(const std::string& token) {
    return token.size() >= 3 && token[0] == '\033' && token[1] == '[';
}

bool erases(const std::string& token) {
    return is_csi(token) && token[2] != '?' &&
           kErasingFinals.find(token.back()) != std::string_view::npos;
}

// A UTF-8 character is judged by its lead byte, which is above 0x7F; C0 controls, ESC and DEL are
// not glyphs.
bool is_glyph(const std::string& token) {
    return static_cast<unsigned char>(token[0]) >= 0x20 && token[0] != 0x7F;
}

int colour_code(const VTermColor& c) {
    // The default test has to come first: libvterm marks a default colour with a flag beside its
    // indexed or RGB type, so the later tests could match it too.
    if (VTERM_COLOR_IS_DEFAULT_FG(&c) || VTERM_COLOR_IS_DEFAULT_BG(&c))
        return kDefaultColour;
    if (VTERM_COLOR_IS_INDEXED(&c))
        return c.indexed.idx;
    // The offset keeps 24-bit values clear of the indexes 0-255: RGB black becomes 0x1000000, not
    // index 0.
    return kDirectColour + (c.rgb.red << 16 | c.rgb.green << 8 | c.rgb.blue);
}

}  // namespace

std::string utf8(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        // U+2500 gives E2 94 80: the top 4 bits, the middle 6, then the low 6.
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

bool blank(const Shown& s) {
    return s.glyph == U' ' && !s.pen.reverse;
}

bool same_view(const Shown& a, const Shown& b) {
    if (a.glyph != b.glyph)
        return false;
    // Foreground and bold are left out here, so a red space equals a white one on the same
    // background. A reversed space is not blank, since its foreground fills the cell.
    if (blank(a) && blank(b))
        return a.pen.bg == b.pen.bg && a.pen.blink == b.pen.blink;
    return a.pen == b.pen;
}

Picture::Picture(int rows_in, int cols_in)
    : rows(rows_in), cols(cols_in), cells(static_cast<std::size_t>(rows_in * cols_in)) {}

std::string Picture::row_text(int r) const {
    std::string out;
    for (int c = 0; c < cols; ++c)
        out += utf8(at(r, c).glyph);
    return out;
}

Screen::Screen(int rows, int cols, Emulation emulation)
    : rows_(rows), cols_(cols), emulation_(emulation) {
    vt_ = vterm_new(rows, cols);
    vterm_set_utf8(vt_, 1);
    vterm_output_set_callback(vt_, &Screen::on_answer, this);
    screen_ = vterm_obtain_screen(vt_);
    // libvterm keeps a pointer to this struct, so it is a member and not a local. It is filled in
    // and registered before the reset below, so that properties set by the reset reach on_prop.
    callbacks_.settermprop = &Screen::on_prop;
    callbacks_.bell = &Screen::on_bell;
    callbacks_.sb_pushline = &Screen::on_scroll;
    vterm_screen_set_callbacks(screen_, &callbacks_, this);
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);
}

Screen::~Screen() {
    // Frees the screen layer as well; screen_ belongs to vt_ and must not be freed separately.
    vterm_free(vt_);
}

std::size_t Screen::token_length(std::string_view bytes, std::size_t at, bool cp437) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    if (byte(at) == 0x1B) {
        if (at + 1 >= bytes.size())
            return 0;
        if (bytes[at + 1] != '[')
            return 2;
        std::size_t end = at + 2;
        // Parameter and intermediate bytes lie below 0x40 and the final byte in 0x40-0x7E, so ESC
        // [ 1 2 b is 5 bytes long. Without a final byte yet the result is 0 and feed waits.
        while (end < bytes.size() && (byte(end) < 0x40 || byte(end) > 0x7E))
            ++end;
        return end < bytes.size() ? end + 1 - at : 0;
    }
    if (byte(at) >= 0xC0 && !cp437) {
        std::size_t n = byte(at) >= 0xF0 ? 4 : byte(at) >= 0xE0 ? 3 : 2;
        return at + n <= bytes.size() ? n : 0;
    }
    return 1;
}

bool Screen::is_rep(const std::string& token) {
    return is_csi(token) && token.back() == 'b' && token[2] != '?';
}

int Screen::rep_count(const std::string& token) {
    // atoi starts behind ESC [ and stops at the final b. A REP without a number reads as 0 and is
    // raised to 1, its default.
    return std::max(std::atoi(token.c_str() + 2), 1);
}

void Screen::feed(std::string_view bytes) {
    if (emulation_.plain()) {
        inject(bytes);
        return;
    }
    carry_ += bytes;
    std::size_t at = 0;
    while (at < carry_.size()) {
        std::size_t n = token_length(carry_, at, emulation_.cp437);
        if (n == 0)
            break;
        feed_token(carry_.substr(at, n));
        at += n;
    }
    // What is left is the start of an unfinished token; the next feed appends to it. An E2 94 at
    // the end stays here until its third byte arrives.
    carry_.erase(0, at);
}

void Screen::feed_token(const std::string& token) {
    std::string t = token;
    if (emulation_.cp437 && t.size() == 1 && static_cast<unsigned char>(t[0]) >= 0x80)
        t = utf8(video::cp437_to_unicode(static_cast<std::uint8_t>(t[0])));
    if (is_rep(t)) {
        int count = rep_count(t);
        // With 80 columns and the cursor at 70, a mended REP of 9 is expanded (70 + 9 = 79), while
        // one of 8 goes through as it is.
        bool expand = emulation_.rep == Rep::expanded ||
                      (emulation_.rep == Rep::mended && cursor().col + count == cols_ - 1);
        if (!expand) {
            inject(t);
            return;
        }
        for (int k = 0; k < count; ++k)
            feed_glyph(last_glyph_);
    } else if (is_glyph(t)) {
        // Stored after the code page conversion and left alone by control functions, so an
        // expanded REP repeats the last character printed, already in UTF-8.
        last_glyph_ = t;
        feed_glyph(t);
    } else if (!emulation_.bce && erases(t)) {
        erase_in_default_background(t);
    } else {
        inject(t);
    }
}

void Screen::inject(std::string_view bytes) {
    vterm_input_write(vt_, bytes.data(), bytes.size());
}

// libvterm defers every wrap as xenl terminals do; one without xenl has
// wrapped already once the last column is written.
void Screen::feed_glyph(const std::string& glyph) {
    // The position must be read before the write: afterwards the cursor stands in the last column
    // whether the glyph went there or into the column before.
    const VTermPos at = cursor();
    inject(glyph);
    if (!emulation_.xenl && at.col == cols_ - 1)
        inject("\r\n");
}

// libvterm erases in the pen's background, as bce terminals do; without bce
// the blanks get the default one.
void Screen::erase_in_default_background(const std::string& token) {
    VTermValue bg{};
    vterm_state_get_penattr(vterm_obtain_state(vt_), VTERM_ATTR_BACKGROUND, &bg);
    // For a pen on background 4, ESC [ K goes in as ESC [ 49 m, ESC [ K, ESC [ 48;5;4 m, so text
    // after the erase still gets background 4.
    std::string bytes = "\033[49m" + token;
    if (VTERM_COLOR_IS_INDEXED(&bg.color))
        bytes += "\033[48;5;" + std::to_string(bg.color.indexed.idx) + "m";
    inject(bytes);
}

void Screen::resize(int rows, int cols) {
    rows_ = rows;
    cols_ = cols;
    vterm_set_size(vt_, rows, cols);
}

VTermScreenCell Screen::cell(int row, int col) const {
    VTermScreenCell c{};
    vterm_screen_get_cell(screen_, VTermPos{row, col}, &c);
    return c;
}

Shown Screen::shown(int row, int col) const {
    const VTermScreenCell c = cell(row, col);
    Shown s;
    // libvterm reports an empty cell as character 0; as a space it compares equal to a space that
    // was written.
    s.glyph = c.chars[0] == 0 ? U' ' : c.chars[0];
    s.pen = Pen{colour_code(c.fg), colour_code(c.bg), c.attrs.bold != 0, c.attrs.blink != 0,
                c.attrs.reverse != 0};
    return s;
}

Picture Screen::picture() const {
    Picture p(rows_, cols_);
    for (int r = 0; r < rows_; ++r) {
        for (int c = 0; c < cols_; ++c)
            p.at(r, c) = shown(r, c);
    }
    const VTermPos pos = cursor();
    p.cursor_row = pos.row;
    p.cursor_col = pos.col;
    p.cursor_visible = cursor_visible_;
    p.alt_screen = alt_screen_;
    return p;
}

std::string Screen::row_text(int row) const {
    std::string out;
    for (int c = 0; c < cols_; ++c)
        out += utf8(shown(row, c).glyph);
    return out;
}

VTermPos Screen::cursor() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos;
}

palette::Rgb Screen::rgb(VTermColor colour) const {
    if (VTERM_COLOR_IS_INDEXED(&colour) && colour.indexed.idx >= 16)
        return palette::xterm_rgb(colour.indexed.idx);
    // Converts in place, which is why the colour is taken by value: the caller's stays indexed.
    vterm_screen_convert_color_to_rgb(screen_, &colour);
    return palette::Rgb{colour.rgb.red, colour.rgb.green, colour.rgb.blue};
}

palette::Rgb Screen::palette_rgb(int index) const {
    VTermColor colour;
    vterm_color_indexed(&colour, static_cast<std::uint8_t>(index));
    return rgb(colour);
}

void Screen::on_answer(const char* s, std::size_t len, void* user) {
    auto* self = static_cast<Screen*>(user);
    if (self->answer_)
        self->answer_(std::string_view(s, len));
}

int Screen::on_prop(VTermProp prop, VTermValue* val, void* user) {
    auto* self = static_cast<Screen*>(user);
    if (prop == VTERM_PROP_CURSORVISIBLE)
        self->cursor_visible_ = val->boolean;
    if (prop == VTERM_PROP_ALTSCREEN)
        self->alt_screen_ = val->boolean;
    return 1;
}

int Screen::on_bell(void* user) {
    ++static_cast<Screen*>(user)->bells_;
    return 1;
}

int Screen::on_scroll(int, const VTermScreenCell*, void* user) {
    ++static_cast<Screen*>(user)->scrolled_;
    return 1;
}

}  // namespace emu
