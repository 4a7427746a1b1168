// A small world for the analysis tests: drives C: and D: mapped to
// temporary host directories, the four paged stores, and helpers that
// record files (on disk or as records only) and read the duplicate list.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "twn/core/state.h"
#include "tests/support/dos_world.h"
#include "twn/store/store.h"

class AnalysisWorld : public ::testing::Environment {
  public:
    void SetUp() override;
    void TearDown() override;
    static std::filesystem::path root; // host dir holding c/ and d/
    static DosWorld world;
};

class AnalysisTest : public ::testing::Test {
  protected:
    void SetUp() override;

    // Directory records (drive roots are made on first use).
    uint32_t drive_root(char letter);
    uint32_t subdir(uint32_t parent, const char* name);
    // A file record only (nothing on disk).
    uint32_t add_record(uint32_t dir, const char* name, uint32_t size, char drive = 'C');
    // A file on disk (host name in lower case) and its record.
    uint32_t add_file(uint32_t dir, const std::string& host_dir, const char* name,
                      const std::string& contents, char drive = 'C');
    // The duplicate list as names, one vector per group.
    std::vector<std::vector<std::string>> groups() const;
    // Record copy of an address.
    FileRecord record(uint32_t address) const;

    uint32_t root_c = 0;
    uint32_t root_d = 0;
};
