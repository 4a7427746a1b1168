// The entry of TWN: the start-up sequence in its fixed order, then the main
// loop that alternates between the command loop and the scan and analysis.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "common/critical.h"
#include "platform/dos/dos.h"
#include "platform/pc/pc.h"
#include "twn/analysis/analysis.h"
#include "twn/archive/archive.h"
#include "twn/scan/scan.h"
#include "twn/editors/editors.h"
#include "twn/help/help.h"
#include "twn/report/report.h"
#include "twn/startup/startup.h"
#include "twn/store/store.h"
#include "twn/ui/commands.h"
#include "twn/ui/ui.h"
#include "viewer/viewer.h"
#include "winlib/winlib.h"
#include "winlib/palette.h"

namespace {

constexpr const char NEED_MEMORY[] = "Need more memory.\n";

// The "Initializing" window: 59 x 5 at column 10, row 2, single frame in
// white on blue, "TWN Initializing..." in yellow on blue on its middle row.
constexpr int INIT_X = 10, INIT_Y = 2, INIT_W = 59, INIT_H = 5;
uint8_t g_init_image[INIT_W * INIT_H * 2];

int create_init_window() {
    image_fill(g_init_image, INIT_W, INIT_H, ' ', ATTR_BRIGHT_ON_BLUE);
    image_frame(g_init_image, INIT_W, INIT_H, 0, 0, INIT_W, INIT_H, 1, ATTR_BRIGHT_ON_BLUE);
    image_text(g_init_image, INIT_W, INIT_H, 19, 2, "TWN Initializing...", ATTR_YELLOW_ON_BLUE);
    return create_window(INIT_X, INIT_Y, INIT_W, INIT_H, 1, SHADOW_ATTR, g_init_image);
}

// "X:\" and the drive's current directory; false when it does not fit.
bool full_cwd(int drive, char out[DOS_PATH_FIELD]) {
    char dir[DOS_PATH_FIELD];
    if (dos_getcwd(drive, dir) != 0) return false;
    char full[DOS_PATH_FIELD + 8];
    std::snprintf(full, sizeof full, "%c:\\%s", 'A' + drive, dir);
    if (std::strlen(full) > size_t(DOS_MAX_PATH)) return false;
    std::strcpy(out, full);
    return true;
}

// Makes one temporary directory in the current directory and records its
// full path. Each path is recorded before its object is made, so that a
// signal at any moment leaves shutdown a name to remove.
bool make_temp_dir(const char* pattern, char out[DOS_PATH_FIELD]) {
    char full[DOS_PATH_FIELD];
    for (int attempt = 0;; ++attempt) {
        const std::string name = make_unique_name(pattern);
        if (name.empty() || dos_truename(name.c_str(), full) != 0) return false;
        std::strcpy(out, full);
        const int rc = dos_mkdir_temp(full);
        if (rc == 0) break;
        // Another TWN made a directory of that name since the search.
        uint8_t attr = 0;
        if (attempt >= 100 || dos_get_attr(full, &attr) != 0) return false;
    }
    if (dos_chdir(full) != 0) return false;
    char here[DOS_PATH_FIELD];
    const bool ok = full_cwd(dos_get_drive(), here);
    if (ok) std::strcpy(out, here);
    return dos_chdir("..") == 0 && ok;
}

// The capture file and the two temporary directories, in the current
// directory of the working disk.
bool make_temporary_files() {
    const CriticalErrorWatch watch;
    char full[DOS_PATH_FIELD];
    int handle = -1;
    for (int attempt = 0;; ++attempt) {
        const std::string capture = make_unique_name("REDIR%d.TWN");
        if (capture.empty() || dos_truename(capture.c_str(), full) != 0) return false;
        std::strcpy(g_state.capture_path, full);
        const int rc = dos_create_temp(full, &handle);
        if (rc == 0) break;
        if (rc != DOS_E_FILE_EXISTS || attempt >= 100) return false;
    }
    g_state.capture_handle = handle;
    if (!make_temp_dir("1TMP%d.TWN", g_state.temp_dir_1)) return false;
    if (!make_temp_dir("2TMP%d.TWN", g_state.temp_dir_2)) return false;
    return !watch.hit();
}

// The names of every temporary object a run makes on the working disk.
constexpr DosTempPattern TEMP_PATTERNS[] = {
    {"VIRT%d.TWN", false},
    {"REDIR%d.TWN", false},
    {"1TMP%d.TWN", true},
    {"2TMP%d.TWN", true},
};

// What a run killed before its shutdown left in the current directory of
// the working disk goes; what a live TWN holds stays.
void remove_leftovers() {
    char here[DOS_PATH_FIELD];
    if (!full_cwd(dos_get_drive(), here)) return;
    // An archive a run killed while its deleter ran may be gone: the copy
    // it kept goes back first.
    int restored = 0;
    dos_keep_recover(here, &restored);
    int removed = 0;
    dos_remove_stale_temps(here, TEMP_PATTERNS, int(std::size(TEMP_PATTERNS)), &removed);
}

void shutdown_handler() {
    shutdown();
}

// Whether an argument has the form of a DOS option up to its "=" (or is
// "/MONO" or "/LINK"): such an argument is always read as an option, even when a
// host directory of that name exists.
bool option_form(const char* arg) {
    if (arg[0] != '/' || !std::isalpha(static_cast<unsigned char>(arg[1]))) return false;
    if (equals_ignoring_case(arg, "/MONO") || equals_ignoring_case(arg, "/LINK")) return true;
    const char letter = char(std::toupper(static_cast<unsigned char>(arg[1])));
    if (letter == 'L') return arg[2] != 0 && arg[3] == '=';
    return arg[2] == '=';
}

// The host directories named as arguments, in order; their arguments are
// emptied, so the option parser passes over them.
std::vector<std::string> take_directory_arguments(int argc, char** argv) {
    std::vector<std::string> dirs;
    for (int i = 1; i < argc; ++i) {
        char* arg = argv[i];
        if (!arg || !*arg || option_form(arg) || !dos_host_is_dir(arg)) continue;
        dirs.emplace_back(arg);
        arg[0] = 0;
    }
    return dirs;
}

// The working files of a run that scans the directories it was given go
// to a drive of their own on the host's temporary directory, so that
// nothing of TWN's lands in what it scans. -1 when that cannot be had.
int map_working_files_drive() {
    const char* tmp = dos_getenv("TMPDIR");
    int drive = -1;
    if (tmp && tmp[0] == '/') drive = dos_map_own_drive(tmp);
    if (drive < 0) drive = dos_map_own_drive("/tmp");
    return drive;
}

// The lists of a batch run that the main loop writes itself, once each,
// right after the analysis: the JSON list, then the text list and the
// shell list when they go to host paths or standard output (a text list
// named by a DOS path is written by the list command on the queued keys).
void write_batch_lists() {
    char summary[160];
    std::snprintf(summary, sizeof summary, "twn: %lu files, %llu bytes scanned; %lu in groups",
                  static_cast<unsigned long>(g_file_count),
                  static_cast<unsigned long long>(g_scanned_bytes),
                  static_cast<unsigned long>(g_dup_file_count));
    batch_status_end(summary);
    if (g_report.json_name[0] != 0) {
        write_json_list(g_report.json_name);
        g_report.json_name[0] = 0;
    }
    if (g_report.json_host.armed) {
        write_json_host(g_report.json_host);
        g_report.json_host.armed = false;
    }
    if (g_report.list_host.armed) {
        write_report_host(g_report.list_host);
        g_report.list_host.armed = false;
    }
    if (g_report.shell_host.armed) {
        write_shell_host(g_report.shell_host);
        g_report.shell_host.armed = false;
    }
}

} // namespace

int twn_main(int argc, char** argv) {
    // Directories named as arguments become drives of their own.
    const bool help_or_version =
        argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "--version") == 0);
    const std::vector<std::string> dir_args =
        help_or_version ? std::vector<std::string>{} : take_directory_arguments(argc, argv);
    dos_set_dir_drives(dir_args);
    dos_init();
    pc_init();

    // "--help" and "--version" as the first argument answer before anything
    // is made, as host programs do; every other argument keeps its DOS form.
    if (help_or_version) {
        const std::string text = std::strcmp(argv[1], "--help") == 0
                                     ? usage_text(nullptr) + host_help_text()
                                     : version_line() + "\n";
        uint32_t done = 0;
        dos_write(DOS_STDOUT, text.data(), uint32_t(text.size()), &done);
        dos_exit(0);
    }

    // 1. "/MONO" is taken out before anything else looks at the arguments.
    for (int i = 1; i < argc; ++i) {
        if (equals_ignoring_case(argv[i], "/MONO")) {
            g_state.mono = 1;
            argv[i][0] = 0;
            break;
        }
    }

    // 2. From here on every exit runs the shutdown routine; the lower
    // layers that end the program show the exit screen through the hook.
    dos_at_exit(shutdown_handler);
    g_hooks.show_exit_screen = show_exit_screen;

    // 3. Sound, and the scroll guard. On this host a child program cannot
    // scroll our screen (its output is captured into a file, or it gets the
    // terminal while ours is suspended), so the guard is only the flag that
    // the program runner sets and clears; it is still installed and removed
    // as on DOS so that the runner's protocol stays the same.
    g_state.sounds_on = 1;
    bind_program_flags(&g_state.sounds_on, &g_state.scroll_guard_active);
    install_scroll_guard();
    g_state.scroll_guard_active = 0;

    // 4. Ctrl-Break never stops the program, critical errors come back to
    // the failing call.
    install_critical_handlers(&g_state.critical_error);

    // 5. The start drive and directory.
    const CriticalErrorWatch watch;
    g_state.start_disk = uint8_t(dos_get_drive());
    if (dos_getcwd(g_state.start_disk, g_state.start_dir) != 0 || watch.hit())
        fatal_exit(2, "Can't log disk\n");

    // 6. Diskette drives from the equipment word.
    g_state.floppy_count = int16_t((((pc_bda_read(0x10) >> 6) & 3) + 1) % 4);
    g_state.single_drive_letter = pc_bda_read(0x104);

    // 7. A run given directories scans them and keeps its own files apart.
    const int work_drive = dir_args.empty() ? -1 : map_working_files_drive();
    build_drive_table();
    if (!dir_args.empty()) select_directory_drives(int(dir_args.size()));

    // 8. The first window also settles the adapter and the video mode.
    g_winlib.mono_attributes = g_state.mono;
    const int init = create_init_window();
    if (init == WIN_NO_MEMORY) fatal_exit(3, NEED_MEMORY);
    g_state.init_window = int16_t(init);

    // 9.
    if (init < 0 || show_window(init) < 0) fatal_exit(3, NEED_MEMORY);
    if (viewer_init() != 0) fatal_exit(3, NEED_MEMORY);
    if (build_windows() != 0 || help_init() != 0 || editors_init() != 0) fatal_exit(3, NEED_MEMORY);

    // 10.-12.
    build_settings_path();
    choose_working_disk();
    if (work_drive >= 0 && !g_state.working_disk_explicit &&
        (g_drives.flags[work_drive] & DRIVE_AVAILABLE))
        g_state.working_disk = int16_t(work_drive);
    parse_options(argc, argv);
    // A batch run with nothing to scan has nothing to report: it fails
    // rather than leave a list that reads as "no duplicates".
    if (g_state.batch_mode && g_state.scan_mode != 4 && !any_drive_scannable()) no_drive_exit();

    // 13. Relative names now land in the root of the working disk.
    if (!log_disk(g_state.working_disk)) fatal_error_exit(2, "Can't log to TWN working disk");
    remove_leftovers();

    // 14.
    const int stores = create_record_stores();
    if (stores == VM_E_NO_MEMORY) fatal_exit(3, NEED_MEMORY);
    if (stores != 0) fatal_error_exit(4, "Unable to create virtual memory file");

    // 15. The first tone calibrates the tone timing.
    tone(3000);

    // 16. Country data, settings, the capture file and temporary dirs.
    load_country_data();
    if (load_settings() == SETTINGS_CANT_CREATE) {
        char text[DOS_PATH_FIELD + 16];
        std::snprintf(text, sizeof text, "Can't access %s\n", g_state.settings_path);
        fatal_exit(2, text);
    }
    if (!make_temporary_files()) fatal_error_exit(2, "Can't create temporary directories.");
    reset_scan_data();

    // 17.
    if (!log_disk(g_state.start_disk)) fatal_error_exit(2, "Can't log disk");

    // 18.-19.
    destroy_window(g_state.init_window);
    g_state.init_window = -1;
    setup_main_screen();

    // 20.
    main_loop();
}

namespace {
bool g_links_left = false; // "/link" left a copy as it was
} // namespace

void main_loop() {
    for (;;) {
        command_loop();
        if (!g_state.keep_running) {
            // A batch run that never got to a scan (no drive could be
            // scanned) still leaves its JSON list, empty, as it leaves
            // an empty text list.
            if (g_state.batch_mode) write_batch_lists();
            show_exit_screen();
            // A batch run whose list is not complete must not look like
            // one that did its job.
            const bool incomplete = g_report.list_due || g_report.list_failed;
            if (g_state.batch_mode && incomplete) dos_exit(EXIT_LIST_INCOMPLETE);
            dos_exit(g_state.batch_mode && g_links_left ? EXIT_LINKS_INCOMPLETE : 0);
        }
        if (g_state.rescan_needed) {
            reset_scan_data();
            show_message("Building file list.  Please wait...");
            g_state.rescan_needed = 0;
            // The drive scan clears an Esc itself and what it recorded is
            // analysed; the PATH scan leaves it set, so that the analysis
            // stops and the Run ends without a duplicate list.
            scan_drives();
        }
        if (g_state.scan_mode >= 0 && g_state.scan_mode <= 15) analyse(g_state.scan_mode);
        g_state.abort_requested = 0;
        // "/link": the copies are linked before any list is written, so the
        // lists show what is on the disks afterwards. Once per run.
        if (g_state.batch_mode && g_state.batch_link) {
            g_state.batch_link = 0;
            g_links_left = link_all_groups() > 0;
        }
        // A batch run's JSON list, once; an Esc that ended batch mode
        // during the scan or the analysis writes none.
        if (g_state.batch_mode) write_batch_lists();
    }
}
