// Shared helpers of the window library tests: a clean screen and window
// table for every test, key sources over arrays of key codes, and readers
// of video memory.
#pragma once

#include "winlib/winlib.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

// Keys handed out one by one; Esc once they are used up, so a test that
// goes wrong ends instead of waiting.
struct KeyScript {
    std::vector<uint16_t> keys;
    size_t next = 0;
    int reads = 0;

    KeyReader reader() {
        return [this]() -> uint16_t {
            ++reads;
            return next < keys.size() ? keys[next++] : KEY_ESC;
        };
    }
};

// Key codes of the characters of text.
inline std::vector<uint16_t> typed(std::string_view text) {
    std::vector<uint16_t> keys;
    for (char c : text)
        keys.push_back(static_cast<uint8_t>(c));
    return keys;
}

inline std::vector<uint16_t> operator+(std::vector<uint16_t> a, const std::vector<uint16_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// 0-based screen reads.
inline uint8_t char_at(int row, int col) {
    return pc_video()[(row * 80 + col) * 2];
}
inline uint8_t attr_at(int row, int col) {
    return pc_video()[(row * 80 + col) * 2 + 1];
}
inline std::string text_at(int row, int col, int n) {
    std::string s;
    for (int i = 0; i < n; ++i)
        s += static_cast<char>(char_at(row, col + i));
    return s;
}
inline std::vector<uint8_t> snapshot() {
    return {pc_video(), pc_video() + PC_VIDEO_BYTES};
}

// Fills the screen with a pattern in which every cell differs from its
// neighbours, so a misplaced copy shows.
inline void fill_pattern() {
    uint8_t* v = pc_video();
    for (int i = 0; i < 80 * 25; ++i) {
        v[i * 2] = static_cast<uint8_t>('A' + i % 26);
        v[i * 2 + 1] = static_cast<uint8_t>(0x10 + i % 0x60);
    }
}

// An image of width x height: a single frame in 70h round blanks in 1Eh.
struct TestImage {
    std::vector<uint8_t> cells;
    TestImage(int width, int height, uint8_t inside = 0x1E, uint8_t frame = 0x70)
        : cells(static_cast<size_t>(width) * height * 2) {
        image_fill(cells.data(), width, height, ' ', inside);
        image_frame(cells.data(), width, height, 0, 0, width, height, 1, frame);
    }
    uint8_t* data() { return cells.data(); }
};

class WinlibTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (int i = 0; i < MAX_WINDOWS; ++i)
            destroy_window(i);
        pick_list_forget();
        g_winlib.mono_attributes = 0;
        g_winlib.snow_removal = 0;
        g_winlib.cursor_hide_count = 0;
        g_winlib.saved_cursor_shape = 0xFFFF;
        g_winlib.calibrated = 0;
        bind_program_flags(nullptr, nullptr);
        remove_scroll_guard();
        g_winlib.scroll_guard_active = 0;
        set_cursor_shape(6, 7);
        set_cursor_pos(0, 0);
        fill_pattern();
    }
    void TearDown() override {
        for (int i = 0; i < MAX_WINDOWS; ++i)
            destroy_window(i);
    }
};
