// The texts of the compare result codes, as the command loop reports them.
#include "twn/ui/ui_internal.h"

// ------------------------------------------------------------ compare results

const char* byte_compare_message(int code) {
    // Indexed directly by the CMP_ codes, so the order must follow that enum: code 8,
    // CMP_SIZES_DIFFER, picks the ninth text.
    static const char* const texts[] = {
        "Files are the same.",
        "Files are not equal.",
        "That's not a file !",
        "Problem extracting marked file.",
        "Problem extracting current file.",
        "Not enough memory.",
        "No file is marked.",
        "Why compare a file to itself ?",
        "Different size files can't be the same.",
        "Can't open marked file.",
        "Can't open current file.",
        "No duplicate files in list.  Function cancelled.",
        nullptr,
        nullptr,
        nullptr, // aborted: the user knows
    };
    // With 15 entries, codes 0 to 14 reach the table; -1 or 15 gives null, just like a code
    // without a text.
    return code >= 0 && code < int(sizeof texts / sizeof texts[0]) ? texts[code] : nullptr;
}

// CMP_SAME from text_compare means the captured output was shown in the viewer, not that the files
// are equal, so it has no text.
const char* text_compare_message(int code) {
    // Slot 8 is null because text_compare skips the size check.
    static const char* const texts[] = {
        nullptr,
        nullptr,
        "That's not a file !",
        "Problem extracting marked file.",
        "Problem extracting current file.",
        "Not enough memory.",
        "No file is marked.",
        "Why compare a file to itself ?",
        nullptr,
        nullptr,
        nullptr,
        "No duplicate files in list.  Function cancelled.",
        "FC.EXE produced no results.",
        "Problem running FC.EXE. Check FC.EXE Laws under setup.",
        nullptr,
    };
    // The null entries keep later texts at their codes' positions.
    return code >= 0 && code < int(sizeof texts / sizeof texts[0]) ? texts[code] : nullptr;
}
