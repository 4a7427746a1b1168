// The archive definitions and the compare definition, the settings file
// TWN.SAV that holds them, the search for their programs at every start and
// the parameter-text rule that makes command templates.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/dos/dos.h"
#include "platform/dos/dos_owners.h"
#include "twn/archive/archive.h"
#include "twn/core/mask.h"
#include "twn/store/store.h"
#include "twn/core/state.h"
#include "twn/core/services.h"
#include "winlib/winlib.h"

// Holds the archive and compare definitions in globals and moves them as one raw memory image to
// and from the settings file. Loading takes only a file of the exact size; otherwise defaults are
// built and written out. After a successful load the program search rewrites the exe fields with
// full paths and clears enabled where a program is absent, and the lookup by file name skips such
// definitions, so the search has to run before the lookup. Template building stands apart: it
// turns a parameter text into a %s template and tells the order of its names.
ArchiveDefinition g_archive_definitions[ARCHIVE_DEF_COUNT];
CompareDefinition g_compare_definition;
// Derived from the enabled fields and not part of the saved image. A change to an enabled field
// shows here only after locate_programs or recount_enabled has run.
int16_t g_any_archive_enabled = 0;

namespace {

// The view points into the field itself, so it goes stale once the field is rewritten. The bounded
// length also copes with a field that has no terminator.
template <size_t N> std::string_view field_text(const char (&field)[N]) {
    return std::string_view(field, strnlen(field, N));
}

// Cuts text that is too long to N - 1 characters. Bytes after the new terminator keep their old
// content, and text must not overlap the field because memcpy does the copying.
template <size_t N> void set_text(char (&field)[N], std::string_view text) {
    size_t n = std::min(text.size(), N - 1);
    std::memcpy(field, text.data(), n);
    field[n] = 0;
}

// A text field without a terminator inside its size is read as cut at its
// size: the last byte becomes the terminator, so no reader runs past it.
template <size_t N> void terminate(char (&field)[N]) {
    if (strnlen(field, N) == N) field[N - 1] = 0;
}

// Only the text fields are repaired after a load; numbers such as enabled or the listing columns
// keep whatever the file held.
void terminate_loaded_fields() {
    for (ArchiveDefinition& d : g_archive_definitions) {
        terminate(d.title);
        terminate(d.name_pattern);
        terminate(d.extension);
        for (ProgramSlot& p : d.program) {
            terminate(p.exe);
            terminate(p.params);
            terminate(p.template_);
        }
    }
    terminate(g_compare_definition.exe);
    terminate(g_compare_definition.params);
    terminate(g_compare_definition.template_);
}

void notify(SettingsMessageFn show, SettingsEvent event, const char* prefix) {
    // Sixty characters and the terminator, the limit settings_message_text cuts to. Without a
    // prefix the handler gets an empty string, not a null pointer.
    char text[61] = "";
    if (prefix) settings_message_text(prefix, g_state.settings_path, text);
    show(event, text);
}

// Writes the 9210 bytes of the definitions whole over the file at path, or
// leaves what was there: DOS_OK, DOS_E_DISK_FULL when they did not fit,
// else the error of the creation.
int write_settings_file(const char* path) {
    uint8_t bytes[SETTINGS_FILE_SIZE];
    settings_to_bytes(bytes);
    return dos_write_whole(path, bytes, sizeof bytes);
}

// Whether a normal file (not a directory) exists at path.
bool normal_file_exists(const std::string& path) {
    if (path.empty() || path.size() > DOS_MAX_PATH) return false;
    uint8_t attr = 0;
    if (dos_get_attr(path.c_str(), &attr) != DOS_OK) return false;
    return (attr & (DOS_ATTR_DIRECTORY | DOS_ATTR_VOLUME)) == 0;
}

// The full path of an existing file at path, or "" (also when the full path
// does not fit the 67 characters of an exe field).
std::string full_path_if_file(const std::string& path) {
    if (!normal_file_exists(path)) return {};
    char full[DOS_PATH_FIELD];
    if (dos_truename(path.c_str(), full) != DOS_OK) return {};
    return full;
}

// A colon counts as a separator only at index 1 and only when there is no slash: "C:FC.EXE" gives
// "FC.EXE". A path that ends in a separator gives an empty name.
std::string_view base_name(std::string_view path) {
    size_t sep = path.find_last_of("\\/");
    if (sep == std::string_view::npos) sep = path.find(':') == 1 ? 1 : std::string_view::npos;
    return sep == std::string_view::npos ? path : path.substr(sep + 1);
}

// Candidate B: its own directory (the current one without a directory
// part), then each directory of the PATH.
std::string search_candidate(const std::string& candidate) {
    std::string found = full_path_if_file(candidate);
    if (!found.empty()) return found;
    // The PATH is searched for the bare name only, so a directory in the candidate matters just
    // for the first try above.
    std::string_view name = base_name(candidate);
    const char* path_var = dos_getenv("PATH");
    if (!path_var) return {};
    std::string_view rest = path_var;
    while (!rest.empty()) {
        size_t semi = rest.find(';');
        std::string_view dir = rest.substr(0, semi);
        rest = semi == std::string_view::npos ? std::string_view{} : rest.substr(semi + 1);
        // Empty entries are skipped, not read as the current directory: "C:\DOS;;D:\BIN" tries two
        // directories.
        if (dir.empty()) continue;
        found = full_path_if_file(join_path(dir, name));
        if (!found.empty()) return found;
    }
    return {};
}

} // namespace

// ------------------------------------------------------------ the records

namespace {

// The words of each listing field in its definition, by field index. The
// CRC has no justification of its own: it always reads as JUSTIFY_LEFT.
struct ListingFieldWords {
    int16_t ArchiveDefinition::*column;
    int16_t ArchiveDefinition::*line;
    int16_t ArchiveDefinition::*justify; // nullptr: none
};
using AD = ArchiveDefinition;
// words_of indexes this table directly, so the rows must stand in the order of the field indexes.
constexpr std::array<ListingFieldWords, LISTING_FIELD_COUNT> LISTING_FIELD_WORDS = {{
    {&AD::name_column, &AD::name_line, &AD::name_justify},
    {&AD::ext_column, &AD::ext_line, &AD::ext_justify},
    {&AD::length_column, &AD::length_line, &AD::length_justify},
    {&AD::time_column, &AD::time_line, &AD::time_justify},
    {&AD::crc_column, &AD::crc_line, nullptr},
    {&AD::date_column, &AD::date_line, &AD::date_justify},
}};

// An index outside the table stands for the date, the last field.
const ListingFieldWords& words_of(int field) {
    return LISTING_FIELD_WORDS[field >= 0 && field < LISTING_FIELD_COUNT ? field : FIELD_DATE];
}

} // namespace

// The reference leads into def, so callers can assign through it. With an index outside the table
// such an assignment changes the date column.
int16_t& field_column(ArchiveDefinition& def, int field) {
    return def.*words_of(field).column;
}
int16_t& field_line(ArchiveDefinition& def, int field) {
    return def.*words_of(field).line;
}
void set_field_justify(ArchiveDefinition& def, int field, int16_t justify) {
    const ListingFieldWords& w = words_of(field);
    // Setting a justification for the CRC is dropped silently, which spares callers that loop over
    // the fields a special case.
    if (w.justify != nullptr) def.*w.justify = justify;
}
int16_t field_column(const ArchiveDefinition& def, int field) {
    return def.*words_of(field).column;
}
int16_t field_line(const ArchiveDefinition& def, int field) {
    return def.*words_of(field).line;
}
int16_t field_justify(const ArchiveDefinition& def, int field) {
    const ListingFieldWords& w = words_of(field);
    return w.justify != nullptr ? def.*w.justify : int16_t(JUSTIFY_LEFT);
}

void reset_archive_definitions() {
    std::memset(g_archive_definitions, 0, sizeof g_archive_definitions);
    std::memset(&g_compare_definition, 0, sizeof g_compare_definition);
    g_any_archive_enabled = 0;
}

// Clearing the whole record first leaves enabled at 0 and zero bytes behind each short text, so a
// fresh definition has the same bytes each time it is written to the file.
void init_archive_definition(ArchiveDefinition* def) {
    std::memset(def, 0, sizeof *def);
    set_text(def->title, "------------");
    set_text(def->name_pattern, "????????");
    set_text(def->extension, "   ");
    // Order 1 means that the first marker of a template takes the archive and the second the
    // member.
    for (int16_t& o : def->order)
        o = 1;
}

// Needs both the dashed default title and empty exe fields in the slots. A record merely zeroed by
// reset_archive_definitions has an empty title and so does not count as undefined.
bool archive_definition_undefined(const ArchiveDefinition& def) {
    if (field_text(def.title) != "------------") return false;
    for (const ProgramSlot& p : def.program) {
        if (p.exe[0]) return false;
    }
    return true;
}

// --------------------------------------------------------- settings file

void settings_message_text(const char* prefix, const char* path, char out[61]) {
    size_t plen = std::min<size_t>(std::strlen(prefix), 60);
    std::string_view p(path, strnlen(path, 256));
    size_t total = plen + p.size();
    // The path loses characters at its front, so the file name at its end stays readable. With the
    // 13 characters of "Can't access " and a path of 67, the total is 80, 20 are dropped and the
    // last 47 remain.
    if (total > 60) p.remove_prefix(std::min(p.size(), total - 60));
    std::memcpy(out, prefix, plen);
    std::memcpy(out + plen, p.data(), p.size());
    out[plen + p.size()] = 0;
}

void show_settings_message(SettingsEvent event, const char* text) {
    switch (event) {
    case SettingsEvent::DONE:
        show_message();
        break;
    case SettingsEvent::CANT_ACCESS:
        report_unattended(text);
        show_message(text);
        print_at(g_windows.message, 2, 4, "[ Hit any key ]");
        read_key();
        show_message();
        break;
    case SettingsEvent::WRITE_FAILED:
        show_message();
        alert(text);
        break;
    // LOADING, CREATING and WRITING come here. Their senders finish with a DONE event, which ends
    // the message.
    default:
        show_message(text);
        break;
    }
}

// The layout of the structures is the file format. Moving or resizing a field changes the meaning
// of files already written.
void settings_to_bytes(uint8_t out[SETTINGS_FILE_SIZE]) {
    std::memcpy(out, g_archive_definitions, sizeof g_archive_definitions);
    std::memcpy(out + sizeof g_archive_definitions, &g_compare_definition,
                sizeof g_compare_definition);
}

void settings_from_bytes(const uint8_t in[SETTINGS_FILE_SIZE]) {
    std::memcpy(g_archive_definitions, in, sizeof g_archive_definitions);
    std::memcpy(&g_compare_definition, in + sizeof g_archive_definitions,
                sizeof g_compare_definition);
    // Must follow both copies: the file may hold text fields without a terminator, and later code
    // passes some of these fields on as C strings.
    terminate_loaded_fields();
}

// Catches a change of the total size only; two swapped fields of equal size would pass.
static_assert(sizeof g_archive_definitions + sizeof g_compare_definition == SETTINGS_FILE_SIZE);

int load_settings(SettingsMessageFn show) {
    if (!show) show = show_settings_message;
    g_any_archive_enabled = 0;
    const char* path = g_state.settings_path;
    DosHandle handle;
    uint32_t size = 0;
    bool loaded = false;
    // Opened for writing too, though it is only read here, so a file that cannot be opened for
    // both counts as not loaded and goes on to the creation below.
    if (dos_open(path, DOS_OPEN_READWRITE, handle.out()) == DOS_OK) {
        // A file of any other length is not converted: the defaults replace it.
        if (dos_file_size(handle.get(), &size) == DOS_OK && size == SETTINGS_FILE_SIZE)
            loaded = true;
    } else {
        handle.release();
    }

    if (loaded) {
        notify(show, SettingsEvent::LOADING, "Loading ");
        // A short read is not detected: the length check came first.
        uint8_t bytes[SETTINGS_FILE_SIZE] = {};
        uint32_t done = 0;
        dos_read(handle.get(), bytes, SETTINGS_FILE_SIZE, &done);
        settings_from_bytes(bytes);
        // Works on the exe and enabled fields just read, so it cannot come before
        // settings_from_bytes.
        locate_programs();
        handle.close();
        notify(show, SettingsEvent::DONE, nullptr);
        return SETTINGS_LOADED;
    }

    notify(show, SettingsEvent::CREATING, "Creating ");
    // The handle is still open when the file had the wrong length, and the same path is about to
    // be written.
    handle.close();
    for (ArchiveDefinition& d : g_archive_definitions)
        init_archive_definition(&d);
    std::memset(&g_compare_definition, 0, sizeof g_compare_definition);
    set_text(g_compare_definition.exe, "FC.EXE");
    const int written = write_settings_file(path);
    if (written != DOS_OK && written != DOS_E_DISK_FULL) {
        if (g_state.batch_mode) {
            notify(show, SettingsEvent::DONE, nullptr);
            return SETTINGS_CANT_CREATE;
        }
        notify(show, SettingsEvent::CANT_ACCESS, "Can't access ");
    }
    if (written == DOS_E_DISK_FULL) {
        // A file left at the wrong length would be replaced at the next
        // start anyway; a full disk must not pass for a written file.
        if (g_state.batch_mode) {
            notify(show, SettingsEvent::DONE, nullptr);
            return SETTINGS_CANT_CREATE;
        }
        notify(show, SettingsEvent::WRITE_FAILED, "Can't access ");
    }
    // Outside batch mode a failed write has only been reported. The defaults in memory are in use
    // either way, and the result is still SETTINGS_CREATED.
    notify(show, SettingsEvent::DONE, nullptr);
    return SETTINGS_CREATED;
}

// Failure reaches the caller only through the WRITE_FAILED event; the definitions in memory stay
// as they are.
void save_settings(SettingsMessageFn show) {
    if (!show) show = show_settings_message;
    notify(show, SettingsEvent::WRITING, "Writing ");
    const bool written = write_settings_file(g_state.settings_path) == DOS_OK;
    if (!written) notify(show, SettingsEvent::WRITE_FAILED, "Can't access ");
    notify(show, SettingsEvent::DONE, nullptr);
}

// ------------------------------------------------------ program search

void locate_programs() {
    // The searches use the layer's own find slots, not the process's disk
    // transfer area, so there is nothing of the caller's to save here.
    std::string last_found;
    std::string root;
    // Drive 2 gives "C:\"; the clamp keeps the letter between A and Z for numbers out of range.
    root += char('A' + std::clamp<int>(g_state.working_disk, 0, 25));
    root += ":\\";

    // Programs are expected to lie together, so the directory of the last one found is tried
    // first. After "C:\UTIL\LIST.EXE", the base "DEL.EXE" becomes "C:\UTIL\DEL.EXE". Before the
    // first find the bare name stands for the current directory. The last find carries over from
    // one definition to the next and on to the compare program.
    auto candidate_b = [&](std::string_view base) {
        if (last_found.empty()) return std::string(base);
        std::string_view own = base_name(last_found);
        return last_found.substr(0, last_found.size() - own.size()) + std::string(base);
    };

    g_any_archive_enabled = 0;
    for (ArchiveDefinition& d : g_archive_definitions) {
        for (ProgramSlot& p : d.program) {
            // The directory stored in the field is dropped, so a program that has moved can be
            // found again. The view points into p.exe and must not be used after set_text below.
            std::string_view base = base_name(field_text(p.exe));
            std::string found;
            if (!base.empty()) {
                if (g_state.working_disk_explicit)
                    found = full_path_if_file(root + std::string(base));
                if (found.empty()) found = search_candidate(candidate_b(base));
            }
            if (!found.empty()) {
                set_text(p.exe, found);
                last_found = found;
            } else {
                // One slot without a program, even an empty one, disables the whole definition.
                // The exe text stays, so the next search can try the same name, but the search
                // itself does not set enabled again.
                d.enabled = 0;
            }
        }
        if (d.enabled) g_any_archive_enabled = 1;
    }

    std::string_view base = base_name(field_text(g_compare_definition.exe));
    std::string found;
    if (!base.empty()) {
        // Unlike the archive programs, the compare program is looked for in the root of the
        // working disk even when that disk was not given explicitly.
        found = full_path_if_file(root + std::string(base));
        if (found.empty()) found = search_candidate(candidate_b(base));
    }
    if (!found.empty()) {
        g_compare_definition.program_found = 1;
        set_text(g_compare_definition.exe, found);
    } else {
        g_compare_definition.program_found = 0;
    }
}

// For use after enabled fields have changed, when the flag must follow without another search of
// the disk.
void recount_enabled() {
    g_any_archive_enabled = 0;
    for (const ArchiveDefinition& d : g_archive_definitions) {
        if (d.enabled) g_any_archive_enabled = 1;
    }
}

bool any_archive_enabled_now() {
    return g_any_archive_enabled != 0;
}

// ------------------------------------------------------ templates

int build_template(char out[DOS_PATH_FIELD], const char* params, int count) {
    // The state tells which marker is still wanted. With count 2, "d %1 %2" becomes "d %s %s" with
    // result 1, and "d %2 %1" becomes the same text with result -1, so the sign alone preserves
    // the order. With count 1 a single "%1" completes the template.
    enum State { NONE, WANT_2, WANT_1, DONE, DONE_REVERSED };
    char text[DOS_PATH_FIELD];
    size_t n = strnlen(params, 67);
    std::memcpy(text, params, n);
    text[n] = 0;
    State state = NONE;
    for (size_t i = 0; i < n; ++i) {
        // Once the template is complete the rest is copied as it stands, so a further "%1" stays
        // literal.
        if (text[i] != '%' || state == DONE || state == DONE_REVERSED) continue;
        if (i + 1 >= n) break;
        // Skipping the second character makes "%%1" hold no marker: the second "%" is consumed
        // with the first, and the "1" is plain text.
        char& c = text[++i]; // the character after "%" is passed over either way
        if (state == NONE) {
            if (c == '1') {
                c = 's';
                state = count == 1 ? DONE : WANT_2;
            } else if (count == 2 && c == '2') {
                c = 's';
                state = WANT_1;
            }
        } else if (state == WANT_2) {
            if (c == '2') {
                c = 's';
                state = DONE;
            }
        } else if (state == WANT_1) {
            if (c == '1') {
                c = 's';
                state = DONE_REVERSED;
            }
        }
    }
    // A missing marker gives 0 and leaves out untouched, so callers must check the result before
    // they use it.
    if (state != DONE && state != DONE_REVERSED) return 0;
    std::memcpy(out, text, n + 1);
    return state == DONE ? 1 : -1;
}

// ------------------------------------------------------ lookup

namespace {

char upper(char c) {
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

// Whether host ends in "." + inner + "." + an extension that ext (with "?"
// for any character) matches, ignoring case.
bool compound_matches(std::string_view host, std::string_view inner, std::string_view ext) {
    // Only the host side is raised to upper case, so inner and ext must already be in capitals.
    // Take "backup.tar.gz" with inner "TAR" and ext "GZ?": the last part "gz" fits, and the four
    // characters ending "backup.tar" are ".tar", which fits too.
    const size_t dot = host.rfind('.');
    if (dot == std::string_view::npos) return false;
    const std::string_view last = host.substr(dot + 1);
    if (last.empty() || last.size() > ext.size()) return false;
    for (size_t i = 0; i < ext.size(); ++i) {
        if (i < last.size() ? ext[i] != '?' && ext[i] != upper(last[i]) : ext[i] != '?')
            return false;
    }
    const std::string_view before = host.substr(0, dot);
    // Two more than inner: the dot and at least one character of a name. ".tar.gz" leaves ".tar",
    // four characters where five are needed, and is refused.
    if (before.size() < inner.size() + 2) return false; // a name before ".inner"
    const std::string_view tail = before.substr(before.size() - inner.size() - 1);
    if (tail[0] != '.') return false;
    for (size_t i = 0; i < inner.size(); ++i)
        if (upper(tail[i + 1]) != inner[i]) return false;
    return true;
}

} // namespace

// The first enabled definition that matches wins, so the order of the table is the priority. The
// result is its index, or -1.
int find_archive_definition(const char* name, std::string_view host_name) {
    if (host_name.empty()) host_name = name;
    for (int i = 0; i < ARCHIVE_DEF_COUNT; ++i) {
        const ArchiveDefinition& d = g_archive_definitions[i];
        if (d.enabled == 0) continue;
        const std::string_view pattern = field_text(d.name_pattern);
        // A pattern such as "*.TAR" asks for a double extension and is tested against the host
        // name alone; when that fails, name_matches is not tried for the definition. A bare "*."
        // is too short and takes the ordinary route.
        if (pattern.size() > 2 && pattern.substr(0, 2) == "*.") {
            if (compound_matches(host_name, pattern.substr(2), field_text(d.extension))) return i;
        } else if (name_matches(name, pattern, field_text(d.extension))) {
            return i;
        }
    }
    return -1;
}
