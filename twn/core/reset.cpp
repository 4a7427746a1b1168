// The start values of the one-per-program records of the core layer.
#include "twn/core/drives.h"
#include "twn/core/services.h"
#include "twn/core/state.h"

void reset_program_state() {
    g_state = ProgramState{};
    g_hooks = ProgramHooks{};
    g_dir_count = 0;
    g_file_count = 0;
    g_dup_file_count = 0;
    g_dup_bytes = 0;
    for (uint64_t& bytes : g_dup_bytes_by_drive)
        bytes = 0;
    g_progress_total = 0;
    g_progress_done = 0;
    g_drives = DriveTable{};
    g_quiet_log = false;
    clear_key_queue();
    g_country = UiCountry{};
}
