/*
 * Builds a temporary host tree that stands in for DOS drives and gives each archive test a clean
 * start in it. The tree and the global paths on W: are set up once per run; each test then empties
 * the drive folders, resets the archive definitions and starts the DOS layer again. The open
 * capture handle and the record stores live in global state, so they are released before each
 * restart and after each test.
 */
#include "fixture.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/dos/dos.h"
#include "twn/archive/archive.h"
#include "twn/core/state.h"
#include "twn/store/store.h"

namespace archive_test {

DosWorld World::dos;
fs::path World::root;

namespace {

class Environment : public ::testing::Environment {
  public:
    void SetUp() override {
        World::dos.make_root("twn_archive", "CW");
        World::root = World::dos.root;
        g_state.working_disk = 'W' - 'A';
        g_state.batch_mode = 1;
        std::strcpy(g_state.capture_path, "W:\\REDIR0.TWN");
        std::strcpy(g_state.temp_dir_1, "W:\\T1");
        std::strcpy(g_state.temp_dir_2, "W:\\T2");
        World::dos.keep_state();
    }
    void TearDown() override { World::dos.finish(); }
};

// The comma expression registers the environment during static initialization and yields true.
// GoogleTest takes ownership of the object, so nothing here deletes it.
const bool registered = (::testing::AddGlobalTestEnvironment(new Environment), true);

} // namespace

void write_file(const std::string& rel, const std::string& contents) {
    fs::path p = World::c() / rel;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << contents;
}

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool host_run(const fs::path& dir, const std::string& command) {
    std::string line = "cd '" + dir.string() + "' && " + command + " >/dev/null 2>&1 </dev/null";
    return std::system(line.c_str()) == 0;
}

bool have_program(const char* name) {
    std::string line = std::string("command -v ") + name + " >/dev/null 2>&1";
    return std::system(line.c_str()) == 0;
}

void restart_dos() {
    stop_dos();
    // Z: is the host root, so that the archivers on the host PATH have DOS
    // names.
    World::dos.start('W', ";Z=/");
    ASSERT_EQ(dos_create(g_state.capture_path, 0, &g_state.capture_handle), DOS_OK);
    reset_scan_data();
    // Drives count from A: as 0, so 2 selects C:.
    dos_set_drive(2);
    dos_chdir("C:\\");
}

void stop_dos() {
    destroy_record_stores();
    if (g_state.capture_handle >= 0) dos_close(g_state.capture_handle);
    // The value -1 marks the file as closed, so a repeated call does not close the handle twice.
    g_state.capture_handle = -1;
}

void ArchiveTest::SetUp() {
    (void)registered;
    std::error_code ec;
    for (const fs::path& d : {World::c(), World::w()}) {
        fs::create_directories(d);
        for (const auto& entry : fs::directory_iterator(d))
            fs::remove_all(entry.path(), ec);
    }
    fs::create_directories(World::w() / "t1");
    fs::create_directories(World::w() / "t2");
    World::dos.begin_test();
    reset_archive_definitions();
    for (ArchiveDefinition& d : g_archive_definitions)
        init_archive_definition(&d);
    // Comes last because the capture file is created on W:, whose folder must exist and already be
    // emptied.
    restart_dos();
}

void ArchiveTest::TearDown() {
    stop_dos();
}

} // namespace archive_test
