// Archive definitions, the settings file TWN.SAV and the running of outside
// programs.
//
// The program knows no archive format except ZIP. Every other archive type
// is described by the user in one of ten ArchiveDefinitions: which files are
// archives (the extension), the four outside programs that list, delete,
// extract and add members, their parameter texts with "%1" (the archive)
// and "%2" (the member), and where in the lister's printed listing each
// member's fields stand. A CompareDefinition names the text compare
// program. Both live in TWN.SAV, 9210 bytes of raw records.
//
// run_program is the one place that starts child programs: captured into
// the capture file (g_state.capture_handle), full screen with "Hit any key",
// or full screen for the command interpreter.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/dos/dos.h"

// ------------------------------------------------------------ the records

constexpr int ARCHIVE_DEF_COUNT = 10;

// The four programs of a definition, in the order of their slots.
enum ProgramSlotIndex : int {
    LISTER = 0,
    DELETER = 1,
    EXTRACTOR = 2,
    COMPRESSOR = 3,
};

// The fields of a member that a listing layout locates. Columns and lines
// exist for all six; justifications for all but the CRC (its anchor is its
// leftmost digit).
enum ListingFieldIndex : int {
    FIELD_NAME = 0,
    FIELD_EXT = 1,
    FIELD_LENGTH = 2,
    FIELD_TIME = 3,
    FIELD_CRC = 4,
    FIELD_DATE = 5,
};
constexpr int LISTING_FIELD_COUNT = 6;

// Justification words.
enum : int16_t {
    JUSTIFY_LEFT = 0,       // the column holds the field's first character
    JUSTIFY_RIGHT = 1,      // the column holds the field's last character
    JUSTIFY_CONNECTED = -1, // extension only: part of the name field
};

#pragma pack(push, 1)

// One outside program: 204 bytes.
struct ProgramSlot {
    char exe[DOS_PATH_FIELD];       // full path, upper case; "" when not defined
    char params[DOS_PATH_FIELD];    // the parameter text as typed, with %1 and %2
    char template_[DOS_PATH_FIELD]; // params after build_template: placeholders as "%s"
};

// 900 bytes, stored as it stands in TWN.SAV.
struct ArchiveDefinition {
    char title[13];          // "------------" while undefined
    char name_pattern[9];    // "????????"
    char extension[4];       // upper case, "   " when created
    ProgramSlot program[4];  // LISTER, DELETER, EXTRACTOR, COMPRESSOR
    int16_t screen_save;     // 1: save and restore the screen around a captured run
    int16_t order[4];        // per slot: 1 = %1 first, otherwise %2 first
    int16_t first_line;      // header lines before the first member
    int16_t lines_per_entry; // 1..14
    int16_t time_format;     // 0 h:m, 1 h:m:s, 2 h:m followed by a or p
    int16_t date_format;     // 0 m-d-y, 1 y-m-d, 2 d MON y, 3 m/d/y
    int16_t crc_kind;        // 0 none, 1 CRC-32, n+2 this definition's own kind
    int16_t direct_access;   // 1: read by the ZIP reader, no lister
    int16_t enabled;         // 1: files with the extension are archives
    int16_t name_column;
    int16_t ext_column;
    int16_t length_column;
    int16_t time_column;
    int16_t crc_column;
    int16_t date_column;
    int16_t name_justify; // JUSTIFY_*
    int16_t ext_justify;  // JUSTIFY_* (JUSTIFY_CONNECTED allowed)
    int16_t length_justify;
    int16_t time_justify;
    int16_t date_justify;
    int16_t name_line; // line within the member's lines, 0 = first
    int16_t ext_line;
    int16_t length_line;
    int16_t time_line;
    int16_t crc_line;
    int16_t date_line;
};

// 210 bytes: the text compare program of Ascii Compare.
struct CompareDefinition {
    char exe[DOS_PATH_FIELD];       // "FC.EXE" when created
    char params[DOS_PATH_FIELD];    // %1 = the marked file, %2 = the file under the cursor
    char template_[DOS_PATH_FIELD]; // params after build_template (two placeholders)
    int16_t screen_save;
    int16_t program_found; // set by locate_programs
    int16_t order;         // 1, -1, or 0 = never defined (treated like -1)
};

#pragma pack(pop)

static_assert(sizeof(ProgramSlot) == 204);
static_assert(sizeof(ArchiveDefinition) == 900);
static_assert(sizeof(CompareDefinition) == 210);

constexpr uint32_t SETTINGS_FILE_SIZE = 9210;

// Column, line and justification words of a listing field, by field index
// (FIELD_CRC has no justification: it reads JUSTIFY_LEFT and setting it
// changes nothing).
int16_t& field_column(ArchiveDefinition& def, int field);
int16_t& field_line(ArchiveDefinition& def, int field);
void set_field_justify(ArchiveDefinition& def, int field, int16_t justify);
int16_t field_column(const ArchiveDefinition& def, int field);
int16_t field_line(const ArchiveDefinition& def, int field);
int16_t field_justify(const ArchiveDefinition& def, int field);

// The program-wide definitions.
extern ArchiveDefinition g_archive_definitions[ARCHIVE_DEF_COUNT];
extern CompareDefinition g_compare_definition;
// 1 when at least one definition is enabled (recount_enabled).
extern int16_t g_any_archive_enabled;

// Every definition and the compare definition back to the values they have
// when the program starts (all zero: nothing enabled), g_any_archive_enabled 0.
void reset_archive_definitions();
// A definition with its creation values (undefined, disabled).
void init_archive_definition(ArchiveDefinition* def);
// Whether a definition is still undefined (title of 12 hyphens, no programs).
bool archive_definition_undefined(const ArchiveDefinition& def);

// --------------------------------------------------------- settings file

// Progress of load_settings and save_settings, for the message box.
enum class SettingsEvent : int {
    LOADING,      // text: "Loading " + path, cut to 60 characters
    CREATING,     // "Creating " + path
    CANT_ACCESS,  // "Can't access " + path: show with "[ Hit any key ]", wait for a key
    WRITING,      // "Writing " + path
    WRITE_FAILED, // "Can't access " + path: the file did not take all its bytes (removed)
    DONE,         // clear the message box
};
using SettingsMessageFn = void (*)(SettingsEvent event, const char* text);

// The message text: prefix and path joined, the path cut at its start by as
// many characters as the two together exceed 60. out holds 61 bytes.
void settings_message_text(const char* prefix, const char* path, char out[61]);

// The shown form of the settings messages (the default of load_settings and
// save_settings): the message box of the main screen, hidden and shown
// again, the text centred; CANT_ACCESS adds "[ Hit any key ]" and waits;
// WRITE_FAILED is an alert. In batch mode and headless, CANT_ACCESS and
// WRITE_FAILED also go to standard error.
void show_settings_message(SettingsEvent event, const char* text);

// Results of load_settings.
enum : int {
    SETTINGS_LOADED = 0,
    SETTINGS_CREATED = 1,      // missing or of the wrong length: made afresh
    SETTINGS_CANT_CREATE = -1, // batch mode only: neither read nor created
};
// Loads g_state.settings_path (exactly 9210 bytes) and locates the
// programs, or creates the file with the creation values. Interactively a
// file that cannot be created gives the CANT_ACCESS message (with a key)
// and SETTINGS_CREATED with the creation values in memory. A file whose
// 9210 bytes do not fit (full disk) is not made, and what was at the path
// stays: in batch mode SETTINGS_CANT_CREATE, interactively WRITE_FAILED
// (an alert) and SETTINGS_CREATED. show = nullptr: show_settings_message.
int load_settings(SettingsMessageFn show = nullptr);
// Writes the definitions and the compare definition to settings_path,
// whole or not at all (dos_write_whole): a file that cannot be made or
// does not take all its bytes gives WRITE_FAILED (an alert) and leaves the
// old file as it was. Call recount_enabled afterwards.
void save_settings(SettingsMessageFn show = nullptr);
// The 9210 bytes of the settings file from / into memory (no disk access).
void settings_to_bytes(uint8_t out[SETTINGS_FILE_SIZE]);
void settings_from_bytes(const uint8_t in[SETTINGS_FILE_SIZE]);

// Searches every definition's four programs (and the compare program) in
// the root of the working disk, beside the program found last, and along
// the PATH; updates exe, enabled, program_found and g_any_archive_enabled.
void locate_programs();
// g_any_archive_enabled = whether any enabled word is non-zero.
void recount_enabled();
// Returns g_any_archive_enabled.
bool any_archive_enabled_now();

// Turns a parameter text into a template: the recognised %1 / %2 become
// "%s". count is 1 for the lister, 2 for the other programs and the
// compare program. Returns the order (1: %1 first, -1: %2 first) or 0 when
// the text is rejected (out is then untouched). out holds 68 bytes.
int build_template(char out[DOS_PATH_FIELD], const char* params, int count);

// The first enabled definition (0..9) whose name pattern and extension
// match the 8.3 name, or -1. A name pattern "*.EXT" (one no screen makes)
// stands for a compound extension: the host name must end in ".EXT." and
// an extension the definition's extension matches ("*.TAR" with "GZ" takes
// "x.tar.gz" but not "x.gz", whose DOS names both end in ".GZ"); without a
// host name the DOS name stands for it.
int find_archive_definition(const char* name, std::string_view host_name = {});

// ------------------------------------------------------- outside programs

enum class RunMode : int16_t {
    CAPTURE = 1, // standard output into the capture file, screen untouched
    PAUSE = 2,   // full screen, then "Hit any key to return to TWN..."
    SHELL = 3,   // full screen, the screen put back row by row
};

enum RunResult : int16_t {
    RUN_OK = 0,           // started and ended (exit status not examined)
    RUN_NO_MEMORY = 1,    // no memory for the screen copy (PAUSE, SHELL)
    RUN_CANNOT_START = 2, // not found, not executable, command line too long
};

// 80 x 25 cells of character and attribute: the screen saved around a
// captured archive run, and the listing browser's line buffer.
constexpr int SCREEN_COPY_SIZE = 4000;
extern uint8_t g_screen_copy[SCREEN_COPY_SIZE];

// The longest command tail a program can receive (126 with its blank).
constexpr int MAX_COMMAND_LINE = 125;
// The longest command line of an archive's lister, deleter or extractor,
// which carry the archive's path and a member's name as the scan found
// them, of any length.
constexpr int MAX_ARCHIVE_COMMAND_LINE = 8191;

// Starts program (a DOS path, or a bare name searched in the current
// directory and along the PATH, bare, .COM, .EXE) with command_line
// (nullptr or "" = none) and waits for it. CAPTURE leaves exactly the
// child's output in the capture file, rewound to 0.
RunResult run_program(RunMode mode, const char* program, const char* command_line = nullptr);

// The command line from a template: with order 1 the first "%s" gets
// first and the second "%s" gets second; otherwise the other way round.
// second = nullptr for the lister. Any other "%" and any marker without a
// name is copied unchanged. out holds 256 bytes; returns the length.
int expand_template(const char* templ, int order, const char* first, const char* second,
                    char out[256]);

// The archive operations of definition def. archive may end with "\" or
// "/" (a dir_path); the separator is left out of the command line.
RunResult run_lister(RunMode mode, int def, const char* archive);
RunResult run_deleter(RunMode mode, int def, const char* archive, const char* member);
// Runs the extractor in destination (made current for the run) and gives
// in out (68 bytes) destination joined with the member's base name. A copy
// that is not a plain file inside destination (a link leading out of it, a
// second hard link) is removed at once, so it is never opened; after a
// failed run a temporary directory is emptied again.
//
// With the member's listed size, the copy is bounded: the extractor may
// write no file larger than that size and a megabyte more (its own output
// fits there), and is not run when the destination disk has less room
// than that size; a copy of another size than the listed one (grown past
// it, or cut short by a full disk) is removed, so the member counts as a
// file that cannot be opened.
constexpr uint64_t NO_LISTED_SIZE = ~uint64_t(0);
RunResult run_extractor(RunMode mode, int def, const char* archive, const char* member,
                        const char* destination, char out[DOS_PATH_FIELD],
                        uint64_t listed_size = NO_LISTED_SIZE);

// Results of the duplicate-list operations.
enum : int {
    ENTRY_DONE = 0,
    ENTRY_BEYOND_LIST = 1,
    ENTRY_SEPARATOR = 2,
    ENTRY_CANNOT_START = 3,
    ENTRY_NO_MEMORY = 4,
    ENTRY_NOT_DELETED = 5, // the deleter ran but left its archive as it was
};
// Extracts the archive member of duplicate-list entry k into destination
// ("Extracting %s..." in the message box); out gets the copy's path.
int extract_entry(uint32_t k, char out[DOS_PATH_FIELD], const char* destination);
// Deletes the member of entry k from its archive ("Archive deleting %s...").
// The deleter's exit status tells nothing, so an archive file that is the
// same afterwards (same host file, size and time) means the member is
// still there: ENTRY_NOT_DELETED, and the entry must stay listed.
int delete_archived_entry(uint32_t k);
// *out = file_path of entry k's record, whole (a DOS path of any length;
// cut short it could name another file).
int entry_path(uint32_t k, std::string* out);

// Deletes a file, clearing its read-only attribute when that is what keeps
// it; a link is removed itself and its target left as it is. 0 for nullptr
// or "" (nothing done), else the system's delete result (DOS_OK or an
// error).
int remove_file(const char* path);
// Removes an extracted copy made by run_extractor: when it lies in one of
// the two temporary directories, that directory is emptied of everything
// the extractor left there (other names, directories, links); otherwise
// the copy alone is removed.
void remove_extracted(const char* copy);
