/*
 * Defines the program-wide settings, hooks and counters, and turns a scan mode into its table text
 * through one shared range check.
 */
#include "twn/core/state.h"

ProgramState g_state;
ProgramHooks g_hooks;

uint32_t g_dir_count = 0;
uint32_t g_file_count = 0;
uint64_t g_scanned_bytes = 0;
PassedOver g_passed_over;
uint32_t g_dup_file_count = 0;
uint64_t g_dup_bytes = 0;
uint64_t g_dup_bytes_by_drive[26] = {};
uint32_t g_progress_total = 0;
uint32_t g_progress_done = 0;

namespace {

// Keeps the index inside the 16-entry tables: 15 stays 15, while 16 or -1 becomes 0.
int valid_mode(int mode) {
    return mode >= 0 && mode < SCAN_MODE_COUNT ? mode : MODE_NAME;
}

} // namespace

const char* scan_mode_label(int mode) {
    return SCAN_MODE_LABELS[valid_mode(mode)];
}

const char* scan_mode_title(int mode) {
    return SCAN_MODE_TITLES[valid_mode(mode)];
}

void show_exit_screen_hook() {
    if (g_hooks.show_exit_screen != nullptr) g_hooks.show_exit_screen();
}
