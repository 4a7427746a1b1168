// The full help text, one line of at most 78 characters each. Section
// headings are a line of dashes with the heading centred in it.
#include "twn/help/help.h"

namespace {

// Each element is one display row, and its place in the array is the index that full_help_line
// takes; the heading of the main windows, for example, is element 10. An empty string is a blank
// row, while nullptr ends the count, so it must stay last and appear nowhere earlier. Every string
// needs its comma: without it the compiler joins two neighbours into one line and every later
// index shifts by one. A line starting with three dashes is taken for a section heading by the
// tests, which check the order and centring of the headings.
constexpr const char* text[] = {
    "TWN, the Geminator, finds duplicate files on the disks you choose.",
    "",
    "TWN works in two states. In the pull-down menus (Esc opens them, Esc again",
    "closes them) the arrow keys choose a command and Enter runs it. In the",
    "duplicate window the arrow keys move the bar over the list of duplicates and",
    "every command has its own hot key, shown beside it in the menus.",
    "",
    "The position bar at the right of the duplicate window shows where the bar",
    "stands in the whole list.",
    "",
    "------------------------------ THE MAIN WINDOWS ------------------------------",
    "",
    "Scan Stats shows what the last scan found:",
    "  Directories  directories (and archives) read",
    "  Files        files remembered (they matched the scan mask)",
    "  Duplicates   files that have at least one duplicate",
    "  Dupe Bytes   bytes taken by those files",
    "",
    "Scan Style shows the settings of the next scan:",
    "  Mask         the scan mask (F3)",
    "  Mode         the scan mode (F4)",
    "",
    "Selected Disk shows the disk chosen with Ctrl-C ... Ctrl-Z:",
    "  Disk         the drive letter",
    "  Disk total   its size",
    "  Disk free    its free bytes",
    "  Disk dups    bytes of duplicates found on it",
    "",
    "The duplicate window lists the groups of duplicates, one file a line: the",
    "tag arrow, the name, the size, the date and time, a * for a file inside an",
    "archive, and the path. Left and Right slide a long path. Groups are kept",
    "apart by their colours.",
    "",
    "------------------------- TWN ENVIRONMENT VARIABLES --------------------------",
    "",
    "TWNDRIVES  names the drives: a list of LETTER=HOSTDIR entries separated by",
    "           semicolons, as TWNDRIVES=C=/home/ann;D=/mnt/usb. When it is not",
    "           set, C: is the directory TWN was started in and Z: the host root.",
    "",
    "TWNDISK    names the working disk, where TWN keeps its swap files, its",
    "           capture file and two temporary directories: SET TWNDISK=D.",
    "           Allow about 1 megabyte of free space per 25,000 files scanned.",
    "           The /w= option overrides it. Default: the current drive.",
    "",
    "TWNCFG     names the directory of the settings file TWN.SAV, which keeps the",
    "           archive laws and the FC.EXE laws. TWN.SAV is searched for in four",
    "           steps:",
    "             1. the directory TWNCFG names, when it is set;",
    "             2. the current directory, then each directory of the PATH;",
    "             3. under DOS versions before 3, the current directory;",
    "             4. the directory of the TWN program itself.",
    "           A new TWN.SAV is created there when none is found.",
    "",
    "-------------------------- TWN COMMAND-LINE OPTIONS --------------------------",
    "",
    "Options are separated by spaces; upper or lower case does not matter.",
    "",
    "  /mono      use monochrome colours (default: detected).",
    "  /d=CDE     the drives to scan (default: the current drive).",
    "  /w=D       the working disk (default: TWNDISK or the current drive).",
    "  /f=MASK    the scan mask, with DOS wildcards (default: *.*).",
    "  /m=MODE    the scan mode: name, length, fastalias, fullalias, path or",
    "             n1 ... n11 for the first 1 to 11 letters of the name.",
    "  /la=FILE   scan, write the list of duplicates to FILE (appended when it",
    "             exists) and return to DOS without a key.",
    "  /lw=FILE   the same, but an existing FILE is written over.",
    "  /j=FILE    also write the list as JSON to FILE (written over); alone it",
    "             scans, writes only the JSON list and returns to DOS.",
    "  /link      after the scan, keep the first file on disk of every group and",
    "             replace each other copy by a link to it (a clone that shares",
    "             the space where the file system can, else a hard link), after a",
    "             byte compare; with /la=, /lw= or /j= the lists show the result,",
    "             alone it scans, links and returns to DOS.",
    "",
    "Example:  TWN /mono /d=cd /w=e /m=n4 /f=*.exe /lw=list.twn",
    "",
    "--------------------------- TWN ON-LINE FUNCTIONS ----------------------------",
    "",
    "  F1        help for the current window or field   Shift-F1  help topics",
    "  F2        select disks                           F3        scan mask",
    "  F4        scan mode                              F5        begin scan",
    "  Shift-F5  resort without rescanning              F6        mark file",
    "  F7        binary compare with the marked file    F8        delete file(s)",
    "  F9        write the list of duplicates           F10       view file",
    "  F         FC.EXE compare with the marked file    T         tag or untag",
    "  U         untag all files                        R         see results",
    "  A         archive laws                           C         FC.EXE laws",
    "  N         sound on or off                        W         snow removal",
    "  K         keep one: tag every file of every group but one (the file under",
    "            the bar in its group, the first file on disk in the others)",
    "  L         replace the tagged files by links to the kept file of their",
    "            group: a clone sharing the space, else a hard link. Beside a",
    "            name, = marks a file of several names and \xF7 shared space",
    "  S         shell to DOS (type EXIT to return)     Alt-X     exit TWN",
    "  H         host path of the file under the bar (a terminal taller than",
    "            25 rows always shows it under the screen)",
    "  Ctrl-C ... Ctrl-Z  show the statistics of disk C: ... Z:",
    "  Alt-H, Alt-S, Alt-R, Alt-A, Alt-E  open the Help, Setup, Run, Analyze and",
    "                                     Exit menus",
    "",
    "There are two ways into help: F1 shows the help page of the menu item,",
    "field or window you are in, and F1 on a help page opens this full help.",
    "Shift-F1 (or Topics in the Help menu) lists every help page to choose from.",
    nullptr,
};

// Walks the table up to its nullptr. Blank rows are counted too: a table of "a", "" and nullptr
// gives 2, because "" is a valid pointer to an empty string.
int count_lines() {
    int n = 0;
    // The test is on the pointer, not on the first character. Without the terminator the loop
    // would run past the end of the array.
    while (text[n])
        ++n;
    // n has stopped on the terminator, so it is both the number of lines and the first index that
    // has no line.
    return n;
}

} // namespace

// Answers nullptr on either side of the text, which write_full_line turns into an empty row. A
// blank line inside the text comes back as "", so a caller can tell it from the end. The pointer
// leads to a string literal: it stays valid for the whole run and must not be freed or written to.
const char* full_help_line(int index) {
    // Set on the first call and then kept, so drawing a page of 23 rows does not walk the whole
    // table 23 times.
    static const int count = count_lines();
    // Both ends are checked before the table is indexed. An index equal to count would only reach
    // the terminator, but anything larger or negative would read outside the array.
    if (index < 0 || index >= count) return nullptr;
    return text[index];
}

// The terminator is not included, so the valid indices run from 0 to the result minus 1.
// last_full_position subtracts the window's rows from this number to find where scrolling stops.
int full_help_line_count() {
    // This static is separate from the one in full_help_line, but both are filled from the same
    // constant table and so agree.
    static const int count = count_lines();
    return count;
}
