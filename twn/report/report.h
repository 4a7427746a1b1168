// The written duplicate list, to a file or to a printer device such as PRN
// or LPT1. The Write File List command that asks for the name is in
// twn/ui/ui.h.
#pragma once

#include <cstdint>
#include <string>

constexpr int LIST_NAME_MAX = 56; // characters of the output name as typed
// Output is buffered in blocks this large: a long list then costs few
// writes, each a whole number of the host's pages.
constexpr uint32_t REPORT_BUFFER_SIZE = 64 * 1024;

// A list file named by its host path ("dups.json", "/tmp/x", "../list"),
// or standard output ("-"); the path is absolute (a relative name counts
// from the directory TWN was started in).
struct HostOutput {
    bool armed = false;
    bool to_stdout = false;
    bool append = false; // an existing file, appended to after a form feed
    std::string path;    // the host path ("" for standard output)
    std::string shown;   // the name as given, for messages
};
// Opens a host output for writing (a duplicate of standard output for
// "-"). 0 with *handle set, 1 when it cannot be opened.
int open_host_output(const HostOutput& out, int* handle);
// Writes the text list, the JSON list or the shell list to a host output
// and closes it, telling the user of a failure as the DOS forms do. 0 on
// success, 1 when it could not be opened, 2 when a write failed.
int write_report_host(const HostOutput& out);
int write_json_host(const HostOutput& out);
int write_shell_host(const HostOutput& out);
// The shell list: the host path of every file of each group on a line of
// its own, an empty line between groups. Archive members are left out (a
// line must name a file a shell command can act on), and so are host
// paths holding a line end; a group left with fewer than two files is not
// written.
std::string shell_list_text();

// What the command keeps for the whole run: the last accepted output name,
// the initial text of the dialog and the name printed in the report.
struct ReportState {
    char list_name[LIST_NAME_MAX + 1] = "TWNLIST.LOG";
    // The JSON list of a batch run ("/j="): a full DOS path, or empty.
    char json_name[68] = "";
    // What a batch run ends with EXIT_LIST_INCOMPLETE for: list_due is set
    // when batch mode asks for the list and cleared once it is written
    // completely (header, every row, the final flush); list_failed is set
    // by any list (text or JSON) that could not be written whole.
    int16_t list_due = 0;
    int16_t list_failed = 0;
    // Lists named by host path or "-" (standard output) on the command
    // line: the text list of a batch run, the JSON list and the shell list.
    HostOutput list_host;
    HostOutput json_host;
    HostOutput shell_host;
};
extern ReportState g_report;

// An output stream of the report: a DOS handle with full buffering through
// a 4000-byte buffer. failed is set when a write came back short or failed;
// from then on nothing more is written.
struct ReportStream {
    int handle = -1;
    uint32_t fill = 0;
    bool failed = false;
    char buffer[REPORT_BUFFER_SIZE];
};

// Write text to the stream (buffered); false when the stream has failed.
bool report_put(ReportStream& stream, const char* text, uint32_t length);
bool report_printf(ReportStream& stream, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
// Write out what is buffered; false when that failed.
bool report_flush(ReportStream& stream);

// The title, the list line (name, date and time of the system clock, the
// mode's heading), the block of enabled archive formats, the column header
// and the rule. False when a write failed.
bool write_report_header(ReportStream& stream);
// One row per listed file with an empty line between groups, or "NO
// DUPLICATE FILES IN LIST"; shows progress and stops with "Aborted by
// user." on Esc, or with the alert "Problem writing %s" on a failed write.
// False when a write failed.
bool write_report_rows(ReportStream& stream);

// Opens path (a file or a device) for writing, appending after a form feed
// or writing over, writes the whole report and closes it. 0 on success, 1
// when it could not be opened, 2 when a write failed. No dialog; the
// command below uses it once the name is settled.
int write_report_file(const char* path, bool append);

// Whether the last part of the DOS path path is a symbolic link on the host
// (an output never written through one).
bool output_is_link(const char* path);
// Opens the output: for appending (at its end) or created / written over,
// never through a link. 0 with *handle set, 1 when it cannot be opened.
int open_report_output(const char* path, bool append, int* handle);
// Writes the report (a form feed first when appending) on an open handle
// and closes it. 0, or 2 when a write failed (the user has been told): a
// file opened by its name (named) is then removed when it was written
// over, and cut back to what it held when it was appended to.
int write_report_to_handle(int handle, bool append, bool named = true);

// Whether a name (with or without drive and directory, with or without an
// extension) is one of the devices the list can be written to directly:
// NUL, PRN, LPT1 to LPT3.
bool is_device_name(const char* name);

// The duplicate list as JSON (the batch option "/j="): one object with the
// mode and the groups, each group an object with the mode and its files,
// each file with its DOS path, host path (UTF-8), size, date, time and the
// archive it lies in (README "JSON list"). The file is written over. 0 on
// success, 1 when it cannot be opened, 2 when a write failed; the user is
// told with "Unable to open %s" or "Problem writing %s".
int write_json_list(const char* path);
// The text of that list, as written (for tests and the writer).
std::string json_list_text();
