// The commands the command loop hands to other parts of the program: one
// function each, so every command is called from exactly one line.
#include "twn/editors/editors.h"
#include "twn/editors/shell.h"
#include "twn/help/help.h"
#include "twn/core/state.h"
#include "twn/ui/commands.h"
#include "twn/ui/ui.h"
#include "twn/ui/ui_internal.h"

// Passes user commands on to the functions that carry them out, and turns compare result codes
// into texts. The two compare commands take their entries from g_dup_view, the state the Duplicate
// Window keeps. Their result indexes a message table, so a byte_compare code belongs with
// byte_compare_message and a text_compare code with text_compare_message.
void run_show_help(int context) {
    show_help(context);
}
void run_show_full_help() {
    show_full_help();
}
void run_pick_help_topic() {
    pick_help_topic();
}
void run_choose_disks() {
    choose_disks();
}
uint16_t run_pick_stats_disk() {
    return pick_stats_disk();
}
int run_byte_compare() {
    // The marked entry goes first, since the result codes tell marked from current. A negative
    // marked index gives CMP_NONE_MARKED, but an empty list is tested before that and gives
    // CMP_EMPTY_LIST.
    return byte_compare(g_dup_view.marked_index, g_dup_view.cursor_index);
}
int run_text_compare() {
    return text_compare(g_dup_view.marked_index, g_dup_view.cursor_index);
}
void run_view_current() {
    view_current();
}
int run_delete_tagged() {
    return delete_tagged();
}
int run_delete_current() {
    return delete_current();
}
void run_edit_definitions() {
    edit_definitions();
}
void run_edit_compare_definition() {
    edit_compare_definition();
}
int run_show_results() {
    return show_results(g_state.capture_path, "Output from last spawned program");
}
void run_shell_to_dos() {
    shell_to_dos();
}

// ------------------------------------------------------------ compare results

const char* byte_compare_message(int code) {
    // Indexed by the CMP_ codes, so the order must follow the enum: code 8, CMP_SIZES_DIFFER,
    // picks the ninth text.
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
    };
    return code >= 0 && code < int(sizeof texts / sizeof texts[0]) ? texts[code] : nullptr;
}

const char* text_compare_message(int code) {
    // Slot 0 is null because text_compare returns CMP_SAME once the viewer has shown the output.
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
    };
    return code >= 0 && code < int(sizeof texts / sizeof texts[0]) ? texts[code] : nullptr;
}
