// A temporary host tree mapped as DOS drives for the archive tests: C: holds
// the fixtures, W: is the working disk (stores, capture file, temporary
// directories) and Z: is the host root, so that the real archivers on the
// host PATH have DOS names.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "tests/support/dos_world.h"

namespace archive_test {

namespace fs = std::filesystem;

struct World {
    static DosWorld dos;  // the drive folders, made once for the whole run
    static fs::path root; // host directory of the whole tree
    static fs::path c() { return dos.drive('C'); }
    static fs::path w() { return dos.drive('W'); }
};

// Writes a host file under C: (parents made).
void write_file(const std::string& rel, const std::string& contents);
std::string read_file(const fs::path& p);
// Runs a host command line in the host directory dir; true on exit code 0.
bool host_run(const fs::path& dir, const std::string& command);
// Whether a program is on the host PATH.
bool have_program(const char* name);

// Starts the DOS layer afresh (forgetting handles and aliases) with the
// record stores and the capture file on W:, C:\ current.
void restart_dos();
// Destroys the stores and closes the capture file.
void stop_dos();

// Each test starts with empty C:, W:\T1 and W:\T2, fresh record tables,
// ten undefined definitions, C:\ current.
class ArchiveTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
};

} // namespace archive_test
