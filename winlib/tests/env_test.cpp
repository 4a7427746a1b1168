// The library runs on the headless backend in tests: nothing is drawn and
// no terminal is touched.
#include "winlib/winlib.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class HeadlessEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        setenv("TWN_HEADLESS", "1", 1);
        pc_init();
    }
};

const auto* const g_env = ::testing::AddGlobalTestEnvironment(new HeadlessEnvironment);

} // namespace
