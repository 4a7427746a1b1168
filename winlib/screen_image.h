// Compile-time screen images of windows: width x height
// cells of (CP437 character, attribute), built by a few constexpr drawing
// steps instead of typed-out cell arrays. The window library keeps a pointer
// to the cells and may convert their attributes in place for monochrome, so
// every image is a writable static object initialised at compile time.
#pragma once

#include <cstdint>
#include <string_view>

namespace ui_image {

// CP437 box characters.
enum : uint8_t {
    BOX_H = 0xC4,
    BOX_V = 0xB3,
    BOX_TL = 0xDA,
    BOX_TR = 0xBF,
    BOX_BL = 0xC0,
    BOX_BR = 0xD9,
    BOX_LT = 0xC3, // left tee
    BOX_RT = 0xB4, // right tee
    BOX_CROSS = 0xC5,
    DBL_H = 0xCD,
    DBL_V = 0xBA,
    DBL_TL = 0xC9,
    DBL_TR = 0xBB,
    DBL_BL = 0xC8,
    DBL_BR = 0xBC,
    DBL_V_SINGLE_LT = 0xC7, // double vertical with a single line to the right
    DBL_V_SINGLE_RT = 0xB6,
    SMALL_DOT = 0xFA,
    ARROW_UP = 0x18,
    ARROW_DOWN = 0x19,
    ARROW_RIGHT = 0x1A,
    ARROW_LEFT = 0x1B,
};

enum class Frame { SINGLE, DOUBLE };

template <int W, int H> struct Image {
    static constexpr int width = W;
    static constexpr int height = H;
    uint8_t cells[W * H * 2] = {};

    constexpr void put(int col, int row, uint8_t ch, uint8_t attr) {
        if (col < 0 || col >= W || row < 0 || row >= H) return;
        cells[(row * W + col) * 2] = ch;
        cells[(row * W + col) * 2 + 1] = attr;
    }
    constexpr void put_char(int col, int row, uint8_t ch) {
        if (col < 0 || col >= W || row < 0 || row >= H) return;
        cells[(row * W + col) * 2] = ch;
    }
    constexpr void attr(int col, int row, int count, uint8_t a) {
        for (int i = 0; i < count; ++i)
            if (col + i >= 0 && col + i < W && row >= 0 && row < H)
                cells[(row * W + col + i) * 2 + 1] = a;
    }
    constexpr void fill(uint8_t ch, uint8_t a) {
        for (int r = 0; r < H; ++r)
            for (int c = 0; c < W; ++c)
                put(c, r, ch, a);
    }
    constexpr void text(int col, int row, std::string_view s, uint8_t a) {
        for (size_t i = 0; i < s.size(); ++i)
            put(col + int(i), row, uint8_t(s[i]), a);
    }
    // Text centred on a row: column (W - length) / 2.
    constexpr void centred(int row, std::string_view s, uint8_t a) {
        text((W - int(s.size())) / 2, row, s, a);
    }
    constexpr void frame(Frame style, uint8_t a) {
        const bool d = style == Frame::DOUBLE;
        for (int c = 1; c < W - 1; ++c) {
            put(c, 0, d ? DBL_H : BOX_H, a);
            put(c, H - 1, d ? DBL_H : BOX_H, a);
        }
        for (int r = 1; r < H - 1; ++r) {
            put(0, r, d ? DBL_V : BOX_V, a);
            put(W - 1, r, d ? DBL_V : BOX_V, a);
        }
        put(0, 0, d ? DBL_TL : BOX_TL, a);
        put(W - 1, 0, d ? DBL_TR : BOX_TR, a);
        put(0, H - 1, d ? DBL_BL : BOX_BL, a);
        put(W - 1, H - 1, d ? DBL_BR : BOX_BR, a);
    }
    // A single horizontal line across a framed window, joined to its sides.
    constexpr void separator(int row, Frame style, uint8_t a) {
        for (int c = 1; c < W - 1; ++c)
            put(c, row, BOX_H, a);
        put(0, row, style == Frame::DOUBLE ? DBL_V_SINGLE_LT : BOX_LT, a);
        put(W - 1, row, style == Frame::DOUBLE ? DBL_V_SINGLE_RT : BOX_RT, a);
    }
    // The inside of a framed window.
    constexpr void interior(uint8_t ch, uint8_t a) {
        for (int r = 1; r < H - 1; ++r)
            for (int c = 1; c < W - 1; ++c)
                put(c, r, ch, a);
    }
    uint8_t* data() { return cells; }
    // Character and attribute of a cell (tests).
    constexpr uint8_t ch_at(int col, int row) const { return cells[(row * W + col) * 2]; }
    constexpr uint8_t attr_at(int col, int row) const { return cells[(row * W + col) * 2 + 1]; }
};

} // namespace ui_image
