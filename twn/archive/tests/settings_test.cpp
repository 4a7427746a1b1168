// The records' byte layout, TWN.SAV load / create / save, the program
// search at start-up and the command templates.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <fstream>
#include <string>

#include "fixture.h"
#include "platform/dos/dos.h"
#include "twn/archive/archive.h"
#include "twn/core/state.h"
#include "tests/support/cases.h"

using namespace archive_test;

namespace {

std::string settings_host() {
    return (World::c() / "twn.sav").string();
}

void use_settings_path() {
    std::strcpy(g_state.settings_path, "C:\\TWN.SAV");
}

// The messages load_settings and save_settings give, in order.
std::string g_events;
void record_event(SettingsEvent, const char* text) {
    g_events += text;
    g_events += '|';
}

// The bytes of a fresh file, built from the layout tables.
std::string fresh_bytes() {
    std::string b(SETTINGS_FILE_SIZE, '\0');
    for (int k = 0; k < 10; ++k) {
        size_t o = size_t(900 * k);
        std::memcpy(&b[o], "------------", 12);
        std::memcpy(&b[o + 13], "????????", 8);
        std::memcpy(&b[o + 22], "   ", 3);
        for (int s = 0; s < 4; ++s)
            b[o + 844 + 2 * s] = 1;
    }
    std::memcpy(&b[9000], "FC.EXE", 6);
    return b;
}

class SettingsTest : public ArchiveTest {};

} // namespace

TEST(RecordLayout, OffsetsOfTheStoredFields) {
    EXPECT_EQ(offsetof(ArchiveDefinition, name_pattern), 13u);
    EXPECT_EQ(offsetof(ArchiveDefinition, extension), 22u);
    EXPECT_EQ(offsetof(ArchiveDefinition, program), 26u);
    EXPECT_EQ(offsetof(ArchiveDefinition, program) + 3 * sizeof(ProgramSlot), 638u);
    EXPECT_EQ(offsetof(ProgramSlot, params), 68u);
    EXPECT_EQ(offsetof(ProgramSlot, template_), 136u);
    EXPECT_EQ(offsetof(ArchiveDefinition, screen_save), 842u);
    EXPECT_EQ(offsetof(ArchiveDefinition, order), 844u);
    EXPECT_EQ(offsetof(ArchiveDefinition, first_line), 852u);
    EXPECT_EQ(offsetof(ArchiveDefinition, crc_kind), 860u);
    EXPECT_EQ(offsetof(ArchiveDefinition, enabled), 864u);
    EXPECT_EQ(offsetof(ArchiveDefinition, name_column), 866u);
    EXPECT_EQ(offsetof(ArchiveDefinition, crc_column), 874u);
    EXPECT_EQ(offsetof(ArchiveDefinition, date_column), 876u);
    EXPECT_EQ(offsetof(ArchiveDefinition, name_justify), 878u);
    EXPECT_EQ(offsetof(ArchiveDefinition, date_justify), 886u);
    EXPECT_EQ(offsetof(ArchiveDefinition, name_line), 888u);
    EXPECT_EQ(offsetof(ArchiveDefinition, date_line), 898u);
    EXPECT_EQ(offsetof(CompareDefinition, screen_save), 204u);
    EXPECT_EQ(offsetof(CompareDefinition, program_found), 206u);
    EXPECT_EQ(offsetof(CompareDefinition, order), 208u);
    ArchiveDefinition d;
    init_archive_definition(&d);
    field_column(d, FIELD_CRC) = 33;
    field_line(d, FIELD_DATE) = 2;
    set_field_justify(d, FIELD_EXT, JUSTIFY_CONNECTED);
    set_field_justify(d, FIELD_CRC, JUSTIFY_RIGHT);
    EXPECT_EQ(d.crc_column, 33);
    EXPECT_EQ(d.date_line, 2);
    EXPECT_EQ(d.ext_justify, JUSTIFY_CONNECTED);
    EXPECT_EQ(field_justify(d, FIELD_CRC), JUSTIFY_LEFT);
}

TEST(BuildTemplate, TheRuleAndItsTable) {
    struct Case {
        const char* params;
        int count;
        const char* want; // nullptr: rejected, output untouched
        int order;
    } cases[] = {
        {"-v %1", 1, "-v %s", 1},
        {"-d %1 %2", 2, "-d %s %s", 1},
        {"%2 %1", 2, "%s %s", -1},
        {"-x %1", 2, nullptr, 0},
        {"%1 %1 %2", 2, "%s %1 %s", 1},
        {"-v %1 %2", 1, "-v %s %2", 1},
        {"/A %1 %2", 2, "/A %s %s", 1},
        {"/A %1", 2, nullptr, 0},
        {"%%1", 1, nullptr, 0}, // the character after "%" is passed over
        {"100%", 1, nullptr, 0},
        {"", 1, nullptr, 0},
        {"-e %2 -o %1 %1", 2, "-e %s -o %s %1", -1},
    };
    for_each_case(cases, &Case::params, [&](const Case& c) {
        char out[DOS_PATH_FIELD] = "OLD";
        EXPECT_EQ(build_template(out, c.params, c.count), c.order) << c.params;
        EXPECT_STREQ(out, c.want ? c.want : "OLD") << c.params;
    });
}

TEST(ExpandTemplate, NamesInTheirOrder) {
    char out[256];
    EXPECT_EQ(expand_template("-v %s", 1, "C:\\ARC\\A.ZIP", nullptr, out), 15);
    EXPECT_STREQ(out, "-v C:\\ARC\\A.ZIP");
    expand_template("%s %s", -1, "C:\\A.ARJ", "SRC\\X.C", out);
    EXPECT_STREQ(out, "SRC\\X.C C:\\A.ARJ");
    expand_template("-x %s %s", 1, "A", "B", out);
    EXPECT_STREQ(out, "-x A B");
    expand_template("-x %s %s", 0, "A", "B", out); // anything but 1 is -1
    EXPECT_STREQ(out, "-x B A");
    // Markers beyond the names and other "%" stay as they are.
    expand_template("%d %s %s 50%", 1, "A", nullptr, out);
    EXPECT_STREQ(out, "%d A %s 50%");
    // The longest possible line fits.
    std::string name(67, 'N');
    std::string templ = "%s " + std::string(59, 'x') + " %s";
    EXPECT_EQ(expand_template(templ.c_str(), 1, name.c_str(), name.c_str(), out), 67 + 61 + 67);
}

TEST_F(SettingsTest, FreshFileByteForByte) {
    use_settings_path();
    g_events.clear();
    EXPECT_EQ(load_settings(record_event), SETTINGS_CREATED);
    EXPECT_EQ(read_file(settings_host()), fresh_bytes());
    EXPECT_EQ(g_events, "Creating C:\\TWN.SAV||");
    EXPECT_EQ(g_any_archive_enabled, 0);
    EXPECT_STREQ(g_compare_definition.exe, "FC.EXE");
    EXPECT_STREQ(g_archive_definitions[9].title, "------------");
    EXPECT_TRUE(archive_definition_undefined(g_archive_definitions[3]));
}

TEST_F(SettingsTest, WrongLengthIsReplaced) {
    use_settings_path();
    for (size_t size : {size_t(0), size_t(9209), size_t(9211), size_t(20000)}) {
        write_file("twn.sav", std::string(size, 'Z'));
        EXPECT_EQ(load_settings(record_event), SETTINGS_CREATED) << size;
        EXPECT_EQ(read_file(settings_host()), fresh_bytes()) << size;
    }
}

TEST_F(SettingsTest, LoadSaveRoundTripAndGarbage) {
    use_settings_path();
    ASSERT_EQ(load_settings(record_event), SETTINGS_CREATED);
    std::strcpy(g_archive_definitions[2].title, "PKZIP");
    std::strcpy(g_archive_definitions[2].extension, "ZIP");
    g_archive_definitions[2].enabled = 1;
    g_archive_definitions[2].direct_access = 1;
    g_archive_definitions[2].crc_kind = 1;
    g_events.clear();
    save_settings(record_event);
    EXPECT_EQ(g_events, "Writing C:\\TWN.SAV||");
    std::string saved = read_file(settings_host());
    ASSERT_EQ(saved.size(), SETTINGS_FILE_SIZE);
    EXPECT_EQ(saved.substr(1800, 5), "PKZIP");
    EXPECT_EQ(saved[1800 + 862], 1);

    // Loading disables it: its lister (empty) is not found.
    g_events.clear();
    EXPECT_EQ(load_settings(record_event), SETTINGS_LOADED);
    EXPECT_EQ(g_events, "Loading C:\\TWN.SAV||");
    EXPECT_STREQ(g_archive_definitions[2].title, "PKZIP");
    EXPECT_EQ(g_archive_definitions[2].enabled, 0);
    EXPECT_EQ(g_any_archive_enabled, 0);

    // The right length full of garbage: every text field ends inside its
    // size, nothing crashes, nothing is enabled.
    std::string garbage(SETTINGS_FILE_SIZE, '\xB1');
    write_file("twn.sav", garbage);
    EXPECT_EQ(load_settings(record_event), SETTINGS_LOADED);
    for (const ArchiveDefinition& d : g_archive_definitions) {
        EXPECT_EQ(strnlen(d.title, 13), 12u);
        EXPECT_EQ(strnlen(d.extension, 4), 3u);
        EXPECT_EQ(strnlen(d.program[3].template_, 68), 67u);
        EXPECT_EQ(d.enabled, 0);
    }
    EXPECT_EQ(strnlen(g_compare_definition.template_, 68), 67u);
    EXPECT_EQ(find_archive_definition("A.ZIP"), -1);
    // The file itself is not rewritten by a load.
    EXPECT_EQ(read_file(settings_host()), garbage);
}

TEST_F(SettingsTest, BatchModeCannotCreate) {
    std::strcpy(g_state.settings_path, "C:\\NODIR\\TWN.SAV");
    g_state.batch_mode = 1;
    g_events.clear();
    EXPECT_EQ(load_settings(record_event), SETTINGS_CANT_CREATE);
    EXPECT_EQ(g_events, "Creating C:\\NODIR\\TWN.SAV||");
    // Interactively the run goes on with the creation values.
    g_state.batch_mode = 0;
    g_events.clear();
    EXPECT_EQ(load_settings(record_event), SETTINGS_CREATED);
    EXPECT_EQ(g_events, "Creating C:\\NODIR\\TWN.SAV|Can't access C:\\NODIR\\TWN.SAV||");
    EXPECT_STREQ(g_compare_definition.exe, "FC.EXE");
    g_state.batch_mode = 1;
}

TEST(SettingsMessage, PathCutAtItsStart) {
    char out[61];
    settings_message_text("Loading ", "C:\\TWN.SAV", out);
    EXPECT_STREQ(out, "Loading C:\\TWN.SAV");
    std::string path = "C:\\" + std::string(60, 'D') + "\\TWN.SAV";
    settings_message_text("Creating ", path.c_str(), out);
    EXPECT_EQ(std::strlen(out), 60u);
    EXPECT_EQ(std::string(out).substr(0, 9), "Creating ");
    EXPECT_EQ(std::string(out).substr(60 - 8), "\\TWN.SAV");
}

TEST_F(SettingsTest, ADisabledDefinitionIsNotUsedForItsType) {
    // Two definitions of one type, the first one disabled: the archive is
    // read with the second.
    for (int k : {0, 1}) {
        ArchiveDefinition& d = g_archive_definitions[k];
        init_archive_definition(&d);
        std::strcpy(d.extension, "ZIP");
    }
    g_archive_definitions[1].enabled = 1;
    EXPECT_EQ(find_archive_definition("A.ZIP"), 1);
    g_archive_definitions[1].enabled = 0;
    EXPECT_EQ(find_archive_definition("A.ZIP"), -1);
}

TEST_F(SettingsTest, LocateProgramsSearchOrder) {
    // Programs: one in the root of the working disk W:, one in C:\BIN (on
    // the PATH), one only in C:\OWN (not on the PATH).
    write_file("bin/lister", "#!/bin/sh\n");
    write_file("bin/deleter", "#!/bin/sh\n");
    write_file("own/extract", "#!/bin/sh\n");
    std::ofstream((World::w() / "lister").string()) << "#!/bin/sh\n";
    std::string old_path = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", (World::c() / "bin").string().c_str(), 1);
    restart_dos();

    ArchiveDefinition& d = g_archive_definitions[0];
    std::strcpy(d.title, "TEST");
    std::strcpy(d.program[LISTER].exe, "Q:\\OLD\\LISTER");
    std::strcpy(d.program[DELETER].exe, "DELETER");
    std::strcpy(d.program[EXTRACTOR].exe, "C:\\OWN\\EXTRACT");
    std::strcpy(d.program[COMPRESSOR].exe, "DELETER");
    d.enabled = 1;
    std::strcpy(g_compare_definition.exe, "LISTER");

    g_state.working_disk_explicit = 0;
    locate_programs();
    EXPECT_STREQ(d.program[LISTER].exe, "C:\\BIN\\LISTER"); // the PATH copy
    EXPECT_STREQ(d.program[DELETER].exe, "C:\\BIN\\DELETER");
    // Not on the PATH and not beside the program found before it.
    EXPECT_STREQ(d.program[EXTRACTOR].exe, "C:\\OWN\\EXTRACT");
    EXPECT_EQ(d.enabled, 0);
    EXPECT_EQ(g_any_archive_enabled, 0);
    // The compare program: the root of the working disk first, always.
    EXPECT_STREQ(g_compare_definition.exe, "W:\\LISTER");
    EXPECT_EQ(g_compare_definition.program_found, 1);

    // With an explicit working disk the root copy wins; a program beside
    // the one found last is found there.
    std::strcpy(d.program[EXTRACTOR].exe, "EXTRACT");
    std::strcpy(d.program[LISTER].exe, "LISTER");
    write_file("bin/extract", "#!/bin/sh\n");
    d.enabled = 1;
    g_state.working_disk_explicit = 1;
    locate_programs();
    EXPECT_STREQ(d.program[LISTER].exe, "W:\\LISTER");
    EXPECT_STREQ(d.program[EXTRACTOR].exe, "C:\\BIN\\EXTRACT");
    EXPECT_EQ(d.enabled, 1);
    EXPECT_EQ(g_any_archive_enabled, 1);
    EXPECT_EQ(find_archive_definition("A.ZIP"), -1); // extension "   "
    std::strcpy(d.extension, "ZIP");
    EXPECT_EQ(find_archive_definition("A.ZIP"), 0);

    // A compare program nowhere keeps its name and is marked not found.
    std::strcpy(g_compare_definition.exe, "FC.EXE");
    locate_programs();
    EXPECT_STREQ(g_compare_definition.exe, "FC.EXE");
    EXPECT_EQ(g_compare_definition.program_found, 0);

    g_state.working_disk_explicit = 0;
    setenv("PATH", old_path.c_str(), 1);
}

namespace {

std::string file_text(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// Names in the settings file's directory other than the file itself: what
// a save may have left on the way.
std::vector<std::string> strays() {
    std::vector<std::string> found;
    for (const auto& e : std::filesystem::directory_iterator(World::c()))
        if (e.path().filename() != "twn.sav") found.push_back(e.path().filename().string());
    return found;
}

// A save that the disk does not take whole (a file size limit stands for
// the full disk) is told and leaves the old file as it was; a save whose
// file cannot be created is told too.
TEST_F(SettingsTest, SaveThatCannotWriteEverythingIsToldAndKeepsTheOldFile) {
    use_settings_path();
    ASSERT_EQ(load_settings(record_event), SETTINGS_CREATED);
    const std::string before = file_text(settings_host());
    ASSERT_EQ(before.size(), size_t(SETTINGS_FILE_SIZE));
    std::memcpy(g_archive_definitions[0].title, "CHANGED", 8);
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    struct rlimit small = old;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0); // SIGXFSZ is ignored by the DOS layer
    g_events.clear();
    save_settings(record_event);
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_EQ(g_events, "Writing C:\\TWN.SAV|Can't access C:\\TWN.SAV||");
    EXPECT_EQ(file_text(settings_host()), before);
    EXPECT_EQ(strays(), std::vector<std::string>{});

    std::strcpy(g_state.settings_path, "C:\\NODIR\\TWN.SAV");
    g_events.clear();
    save_settings(record_event);
    EXPECT_EQ(g_events, "Writing C:\\NODIR\\TWN.SAV|Can't access C:\\NODIR\\TWN.SAV||");
}

// A process killed at any moment of a save leaves the settings file whole:
// the old definitions or the new ones, never a short file.
TEST_F(SettingsTest, SaveKilledAtAnyMomentLeavesAWholeFile) {
    use_settings_path();
    ASSERT_EQ(load_settings(record_event), SETTINGS_CREATED);
    const std::string first = file_text(settings_host());
    std::memcpy(g_archive_definitions[0].title, "SECOND", 7);
    uint8_t bytes[SETTINGS_FILE_SIZE];
    settings_to_bytes(bytes);
    const std::string second(reinterpret_cast<const char*>(bytes), sizeof bytes);
    for (int run = 0; run < 60; ++run) {
        fflush(nullptr);
        const pid_t pid = fork();
        if (pid == 0) {
            for (int i = 0;; ++i) {
                const std::string& next = i % 2 ? second : first;
                settings_from_bytes(reinterpret_cast<const uint8_t*>(next.data()));
                save_settings(record_event);
            }
        }
        usleep(useconds_t(200 + (run * 7919) % 3000));
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        const std::string now = file_text(settings_host());
        ASSERT_EQ(now.size(), size_t(SETTINGS_FILE_SIZE)) << "run " << run;
        EXPECT_TRUE(now == first || now == second) << "run " << run;
    }
}

} // namespace

// A name pattern "*.TAR" asks for the compound extension of the host name:
// a compressed tar is an archive, a plain compressed file is not, though
// their DOS names end alike.
TEST_F(SettingsTest, CompoundExtensionsGoByTheHostName) {
    ArchiveDefinition& tar = g_archive_definitions[0];
    init_archive_definition(&tar);
    std::strcpy(tar.name_pattern, "*.TAR");
    std::strcpy(tar.extension, "?Z");
    tar.enabled = 1;
    ArchiveDefinition& short_form = g_archive_definitions[1];
    init_archive_definition(&short_form);
    std::strcpy(short_form.extension, "T?Z");
    short_form.enabled = 1;
    struct Case {
        const char* host;
        const char* dos;
        int def;
    } cases[] = {
        {"linux-6.1.tar.gz", "LINUX-~1.GZ", 0},
        {"Backup.TAR.XZ", "BACKUP~1.XZ", 0},
        {"a.tar.bz2", "ATAR~1.BZ2", -1}, // "?Z" holds two letters
        {"changelog.gz", "CHANGE~1.GZ", -1},
        {"x.gz", "X.GZ", -1},
        {".tar.gz", "TAR~1.GZ", -1}, // no name before ".tar"
        {"x.star.gz", "XSTAR~1.GZ", -1},
        {"x.tar.", "XTAR~1", -1},
        {"a.tgz", "A.TGZ", 1},
        {"a.txz", "A.TXZ", 1},
        {"a.tar", "A.TAR", -1},
    };
    for_each_case(cases, &Case::host,
                  [](const Case& c) { EXPECT_EQ(find_archive_definition(c.dos, c.host), c.def); });
    // Without a host name the DOS name stands for it.
    EXPECT_EQ(find_archive_definition("X.GZ"), -1);
    EXPECT_EQ(find_archive_definition("A.TGZ"), 1);
}
