// Archive members as scan records: an archive file is scanned like a
// directory, through its definition's lister program (whose printed
// listing is cut into fields at the columns the definition was taught) or,
// for definitions with direct access, straight from the ZIP archive's
// central directory.
//
// The parsers are pure functions over bytes (parse_listing, the ZipReader
// core), so they can be tested and fuzzed without the stores; the scan
// wraps them with the capture file, the archive file and the records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos/dos.h"

struct ArchiveDefinition;

// What a listing or a ZIP header tells about one member.
struct MemberFields {
    uint16_t time = 0; // DOS packed time
    uint16_t date = 0; // DOS packed date
    uint64_t size = 0;
    uint32_t full_crc = 0;
    uint32_t listed_crc = 0;
    bool full_crc_valid = false;
    bool listed_crc_valid = false;
    bool sealed = false; // encrypted: never extracted, its contents never read
};

// ---------------------------------------------------------- the scan side

// Scans the archive file archive_name (in the current directory, which is
// the directory of dir_record) with definition def: makes the archive
// record under dir_record and a file record for each member. True when at
// least one member record was made (the archive file then gets no record
// of its own). Failures are reported with alert / alert_f.
// host_name, id and stamp: the archive file's, for its directory record.
bool scan_archive(uint32_t dir_record, const char* archive_name, int def,
                  const char* host_name = nullptr, DosHostId id = {}, DosHostStamp stamp = {});

// Makes the file record of one member under the archive record parent:
// with an archive-path record for dir_part (upper-cased) when dir_part is
// not empty. name is stored as given (at most 12 characters); stored_name,
// the member's name exactly as the archive holds it (case and directory
// part), goes to its host record and is what the archivers are given back.
uint32_t new_member_record(uint32_t parent, const char* name, std::string_view dir_part,
                           const MemberFields& fields, int def, std::string_view stored_name = {});

// ------------------------------------------------------- listing parsing

// The field of line at column (0-based) with justification (1 right: the
// column holds the last character and the field starts after the nearest
// blank or tab at or left of it; otherwise left: the field starts at the
// column and ends before the next blank, tab or line end). Empty when the
// column lies outside the line.
std::string_view extract_field(std::string_view line, int column, int justification);

// Listed time and date texts to DOS packed values (0 when they do not
// parse). time_format 0 "%d:%d", 1 "%d:%d:%d", 2 "%d:%d" and a or p.
// date_format 0 m-d-y, 1 y-m-d, 2 "d MON y", 3 m/d/y. A year of 100 or more
// is a full year (1993); a smaller one counts from 1900 ((year-80) mod 128).
uint16_t parse_listed_time(std::string_view text, int time_format);
uint16_t parse_listed_date(std::string_view text, int date_format);
// A decimal length; false (value 0) when there is no digit or it overflows.
bool parse_listed_length(std::string_view text, uint64_t* value);
// A hexadecimal CRC of at most 8 digits; false when there is none.
bool parse_listed_crc(std::string_view text, uint32_t* value);

// One member cut from a listing.
struct ListedMember {
    char name[DOS_NAME_FIELD]; // upper case, with its extension (ASCII names)
    char dir_part[257];        // directory part as listed ("" when none), not upper-cased
    char stored[320];          // the whole name as listed: directory part, separator,
                               // name and extension in their own case
    MemberFields fields;
};

// Why a listing ended.
enum class ListingEnd : int {
    END_OF_TEXT,  // all lines read
    CHECK_FAILED, // a line failed the member checks (a closing line, garbage)
    STOPPED,      // the callback asked to stop
};

// Called for each member; return false to stop the listing.
using ListedMemberFn = bool (*)(void* context, const ListedMember& member);

// Reads a lister's output text (lines ended by CR LF, LF or CR; at most
// 256 characters a line, a longer line going on as the next line) with the
// layout of def: skips first_line header lines, then reads the members of
// lines_per_entry lines each until a member fails its checks. The number
// of members delivered goes to *count when count is given.
ListingEnd parse_listing(const ArchiveDefinition& def, std::string_view text,
                         ListedMemberFn on_member, void* context, int* count = nullptr);

// ---------------------------------------------------------- ZIP reading

// Result codes of one ZIP reader step.
enum : int {
    ZIP_MEMBER = 0,     // one member delivered
    ZIP_END = 1,        // all members delivered
    ZIP_BAD_FILE = 2,   // "Bad file: %s"
    ZIP_READ_ERROR = 3, // "Read error: %s"
    ZIP_SEEK_ERROR = 4, // "Seek error: %s"
    ZIP_CANT_OPEN = 5,  // "Can't open: %s"
    ZIP_BAD_NAME = 6,   // "Bad name field: %s" (a name of no bytes)
    ZIP_MISPLACED = 7,  // a central entry whose local header is missing or
                        // names another member: passed over, read on
};
// The scan's message for a result code 2..6 (nullptr for the others); a
// printf format with one %s for the archive name.
const char* zip_result_message(int result);
// Whether a step delivered a member's name and the reading goes on: the
// member itself (ZIP_MEMBER) or one to pass over.
constexpr bool zip_reads_on(int result) {
    return result == ZIP_MEMBER || result == ZIP_MISPLACED;
}

constexpr uint32_t ZIP_LOCAL_SIGNATURE = 0x04034B50;
constexpr uint32_t ZIP_CENTRAL_SIGNATURE = 0x02014B50;
constexpr uint32_t ZIP_END_SIGNATURE = 0x06054B50;
constexpr uint32_t ZIP64_END_SIGNATURE = 0x06064B50;
constexpr uint32_t ZIP64_LOCATOR_SIGNATURE = 0x07064B50;

// General purpose flags: bit 0 the member is encrypted, bit 3 its sizes and
// CRC follow its data (a data descriptor), bit 11 its name is in UTF-8.
constexpr uint16_t ZIP_FLAG_ENCRYPTED = 0x0001;
constexpr uint16_t ZIP_FLAG_DESCRIPTOR = 0x0008;
constexpr uint16_t ZIP_FLAG_UTF8 = 0x0800;

// One member as the archive lists it.
struct ZipMember {
    std::string name;  // the whole stored name, of any length; UTF-8 when utf8
    uint64_t size = 0; // uncompressed
    uint32_t crc = 0;  // CRC-32 of the contents
    uint16_t time = 0, date = 0, flags = 0;
    bool utf8 = false; // else code page 437
    bool encrypted = false;
};

// Where a ZipReader takes its bytes from: a file, or memory for tests and
// fuzzing. read gives up to count bytes from the current position (*done
// fewer at the end) and returns false on an error; seek moves to an
// absolute position and returns false when that fails; size is the
// archive's length.
struct ZipSource {
    void* context;
    bool (*read)(void* context, void* buf, uint32_t count, uint32_t* done);
    bool (*seek)(void* context, uint64_t position);
    uint64_t size;
};

// The reader's state between steps.
struct ZipReader {
    enum class Mode : uint8_t { START, CENTRAL, LOCAL };
    Mode mode = Mode::START;
    uint32_t members = 0; // members delivered so far
    uint64_t next = 0;    // the next central entry or local header
    uint64_t left = 0;    // central entries still to read
    uint64_t shift = 0;   // bytes in front of the archive (a self-extractor)
};

// One step: the next member. The members are those of the central
// directory (found through the end record, a ZIP64 end record included),
// in its order, with the sizes and CRC it gives; each entry's local header
// must be there and hold the same name, or the entry gives ZIP_MISPLACED.
// An archive without a readable central directory is read by its local
// headers from the start; there a header that leaves its sizes to a data
// descriptor ends the listing with ZIP_BAD_FILE. A member of 4 GiB or more
// has its size from the ZIP64 fields, as any other. The name is UTF-8 when the flag says so, when a
// Unicode Path extra field (0x7075) whose CRC matches the stored name gives
// it, or when it is valid UTF-8 and not plain ASCII; else it is code page
// 437. Any result for which zip_reads_on is false resets the reader.
int zip_read_step(ZipReader* reader, const ZipSource& source, ZipMember* member);

// A ZipSource over bytes in memory (seeking past the end succeeds, as a
// DOS seek does; the next read then comes short).
struct ZipMemory {
    const uint8_t* data;
    size_t size;
    size_t pos;
};
ZipSource zip_memory_source(ZipMemory* memory);

// The file reader: the first call opens archive_path (read only, denying
// nothing); each call gives the next member; any result for which
// zip_reads_on is false closes the archive and resets the state. A loop of
// these calls lists an archive's members as the archivers see them.
int zip_next_member(const char* archive_path, ZipMember* member);
// Closes the archive if one is open and resets the state.
void zip_close();

// Splits a member name at its last "\" (or, when there is none, its last
// "/"): base name after it, directory part before it.
void split_member_name(std::string_view full, std::string_view* dir_part, std::string_view* base);
// A member's directory part as shown and kept in its record: a leading "./"
// (or a directory part of "." alone) names the archive's top and is left out.
std::string_view member_shown_dir(std::string_view dir);
// Whether a name holds a byte beyond ASCII (a name in UTF-8 or code page 437).
inline bool has_high_bytes(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return true;
    return false;
}

// The ZIP member loop of scan_archive for a definition with direct access:
// records every member of archive_name under archive_record and reports
// a failure with the message of its result code. Returns the number of
// member records made.
int read_zip_members(uint32_t archive_record, const char* archive_name, int def);
