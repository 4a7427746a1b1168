// The DOS world of the store and scan tests: C: (and D: where a test maps
// it) on a temporary host tree, made afresh for each test.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "tests/support/dos_world.h"
#include "twn/core/state.h"
#include "twn/store/store.h"

namespace store_test {

namespace fs = std::filesystem;

// One drive's host folder, with helpers that fill it.
struct DriveFolder {
    fs::path path;

    void write(const std::string& rel, const std::string& contents) const {
        fs::path p = path / rel;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << contents;
    }
    void mkdir(const std::string& rel) const { fs::create_directories(path / rel); }
    uintmax_t size_of(const std::string& rel) const { return fs::file_size(path / rel); }
    bool exists(const std::string& rel) const { return fs::exists(path / rel); }
};

// Each test starts from the program's start values with C: on a fresh host
// folder, C:\ current, the working disk C:. The folder of D: is made too;
// map_drives(true) maps it as well.
class DriveFixture : public ::testing::Test {
  protected:
    DosWorld world;
    DriveFolder c_drive;
    DriveFolder d_drive;

    void map_drives(bool with_d) {
        world.map('C', with_d ? "CD" : "C");
        g_state.working_disk = 2;
    }
    // The host folders exist from construction, so a test may fill them
    // before its drives are mapped.
    DriveFixture() {
        world.make_root("twnstore", "CD");
        c_drive.path = world.drive('C');
        d_drive.path = world.drive('D');
    }
    ~DriveFixture() override { world.remove_root(); }
    void SetUp() override {
        world.begin_test();
        map_drives(false);
    }
    void TearDown() override {
        destroy_record_stores();
        for (int s = 0; s < VM_MAX_STORES; ++s)
            vm_destroy(s);
    }

    // Host size of a store's swap file.
    uintmax_t swap_size(int store) const {
        std::string host;
        if (dos_to_host(vm_swap_path(store), &host) != 0) return 0;
        return fs::file_size(host);
    }
};

// The same with D: mapped from the start.
class TwoDriveFixture : public DriveFixture {
  protected:
    void SetUp() override {
        world.begin_test();
        map_drives(true);
    }
};

} // namespace store_test
