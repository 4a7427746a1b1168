// A temporary host tree mapped as DOS drives, and the record stores made in
// the root of C:, for the store and scan tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "twn/core/state.h"
#include "twn/store/store.h"

namespace store_test {

namespace fs = std::filesystem;

// A host directory removed with everything in it at the end.
struct HostDir {
    fs::path path;
    HostDir() {
        std::string templ = (fs::temp_directory_path() / "twnstoreXXXXXX").string();
        char* made = mkdtemp(templ.data());
        path = made != nullptr ? fs::path(made) : fs::path();
    }
    ~HostDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    HostDir(const HostDir&) = delete;
    HostDir& operator=(const HostDir&) = delete;

    void write(const std::string& rel, const std::string& contents) const {
        fs::path p = path / rel;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << contents;
    }
    void mkdir(const std::string& rel) const { fs::create_directories(path / rel); }
    uintmax_t size_of(const std::string& rel) const { return fs::file_size(path / rel); }
    bool exists(const std::string& rel) const { return fs::exists(path / rel); }
};

// C: (and optionally D:) on fresh host directories, C:\ current, the
// working disk C:.
class DriveFixture : public ::testing::Test {
  protected:
    HostDir c_drive;
    HostDir d_drive;

    void map_drives(bool with_d) {
        std::string drives = "C=" + c_drive.path.string();
        if (with_d) drives += ";D=" + d_drive.path.string();
        setenv("TWNDRIVES", drives.c_str(), 1);
        dos_init();
        dos_set_critical_flag(&g_state.critical_error);
        dos_set_drive(2);
        dos_chdir("C:\\");
        g_state.working_disk = 2;
    }
    void SetUp() override { map_drives(false); }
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

} // namespace store_test
