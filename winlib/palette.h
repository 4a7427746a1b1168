// The screen attributes of both programs, named by their colours
// (foreground on background; bit 7 blinks, or brightens the background
// where blinking is off). Monochrome adapters see them through map_attr.
#pragma once

#include <cstdint>

constexpr uint8_t ATTR_PLAIN = 0x07;                    // grey on black: the DOS screen's own
constexpr uint8_t ATTR_DARK_GREY = 0x08;                // shadows
constexpr uint8_t ATTR_BRIGHT = 0x0F;                   // bright white on black
constexpr uint8_t ATTR_CYAN = 0x0B;                     // bright cyan on black
constexpr uint8_t ATTR_WHITE_ON_BLUE = 0x17;            // the message box
constexpr uint8_t ATTR_YELLOW_ON_BLUE = 0x1E;           // titles on blue, the viewer's text
constexpr uint8_t ATTR_BRIGHT_ON_BLUE = 0x1F;           // fields, the exit screen's title
constexpr uint8_t ATTR_WHITE_ON_RED = 0x47;             // the alert box
constexpr uint8_t ATTR_MAGENTA_ON_RED = 0x4D;           // progress bars
constexpr uint8_t ATTR_YELLOW_ON_RED = 0x4E;            // the directory being scanned
constexpr uint8_t ATTR_BRIGHT_ON_RED = 0x4F;            // the progress window
constexpr uint8_t ATTR_WHITE_ON_MAGENTA = 0x57;         // the Duplicate Window's rows
constexpr uint8_t ATTR_YELLOW_ON_MAGENTA = 0x5E;        // the Duplicate Window's frame
constexpr uint8_t ATTR_YELLOW_ON_BROWN = 0x6E;          // the help list's cursor
constexpr uint8_t ATTR_BLACK_ON_GREY = 0x70;            // frames, labels, lists, menus
constexpr uint8_t ATTR_BLUE_ON_GREY = 0x71;             // the installer's menu items
constexpr uint8_t ATTR_RED_ON_GREY = 0x74;              // titles and hot letters on grey
constexpr uint8_t ATTR_BRIGHT_ON_DARK_GREY = 0x8F;      // blinking bright white on black
constexpr uint8_t ATTR_YELLOW_ON_BRIGHT_BLUE = 0x9E;    // blinking: a marked row under the cursor
constexpr uint8_t ATTR_YELLOW_ON_BRIGHT_MAGENTA = 0xDE; // blinking: a marked row
