// The editors of the archive definitions and of the text compare program:
// the Pick a Definition list, the editor of one definition with its test
// run of the four programs, the lister output format definition (the
// sample listing with a cross the user moves over each field), and the
// FC.EXE Laws editor. Every change is made in the records of archive.h at
// once; the settings file is written when the list or the FC.EXE Laws
// editor is left.
#pragma once

#include <cstdint>
#include <string>

#include "platform/dos/dos.h"

// Creates the editors' windows (Pick a Definition, the two definition
// windows, FC.EXE Laws, Time Type, Date Type). 0, or -1 when one cannot be
// made. Safe to call more than once; the editors call it themselves.
int editors_init();

// Setup menu, A: the list of the ten definitions ("Select Archive to
// Define"). Enter edits, Space switches Enabled?, Esc writes TWN.SAV.
void edit_definitions();
// Setup menu, C: the FC.EXE Laws editor; writes TWN.SAV when left.
void edit_compare_definition();
// The editor of definition d (0..9): thirteen fields, the closing
// questions, the optional test run and the format definition.
void edit_definition(int d);

// Results of test_run.
enum : int {
    TEST_RUN_CONTINUE = 0,      // go on to the format definition
    TEST_RUN_BACK_TO_FIELD = 1, // back to field 11 (the compressor's parameters)
    TEST_RUN_LEAVE = 2,         // leave the editor
};
// The five-step test of definition d's programs (dummy file, compress,
// list, extract, delete), each run full screen. Every file it makes is
// removed again.
int test_run(int d);

// Teaches definition d the layout of its lister's output from a sample
// archive made with its compressor; a ZIP sample is marked direct_access.
void define_listing_format(int d);

// The sample listing with a cross. With a path: opens it at the first call
// (later calls keep the open file and the cross where it was), shows the
// prompt and lets the user move the cross; Enter gives
// listing line * 256 + listing column (a negative value for a line of 128
// or more), Esc -2, a file that cannot be opened -1. Without a path:
// closes the listing (0), or -1 when none was open.
int move_cross(const char* path, const char* prompt);
// The listing line slot at the cross when Enter was last pressed in
// move_cross, from the cross character on ("" when none).
const char* cross_text();

// The right/left question: 1 right (R), 0 left (L), -1 Esc.
int ask_justification(const char* question);

// A question in the message box answered with Y or N in either case: 1 yes,
// 0 no, -1 Esc. F1 shows the help page; other keys blip when blip_others;
// clear_on_esc hides the message box on Esc as well.
int ask_y_n(const char* question, int help, bool blip_others = true, bool clear_on_esc = false);

// The 15-character sample texts of the time and date layouts, from a DOS
// packed time or date. out holds 32 bytes.
void time_format_sample(int time_format, uint16_t dos_time, char out[32]);
void date_format_sample(int date_format, uint16_t dos_date, char out[32]);

// The program search of a program field: a name with "." (or 64 or more
// characters) as it stands, otherwise as a host program without
// extension, then with ".COM", then with ".EXE"; each form in its own
// directory (the current one without a directory part) and then along the
// PATH. true and the full DOS path in out (68 bytes) when found.
bool find_program_for_field(const char* text, char out[DOS_PATH_FIELD]);

// Shared by the test run and the format definition.
// The make_unique_name pattern of the sample archive: "TEST%d." and the
// extension (blanks dropped, a "%" kept as a character).
std::string sample_archive_pattern(const char* extension);
// Writes the 32768 bytes of a dummy file; false when fewer were written.
bool write_dummy_file(int handle);
