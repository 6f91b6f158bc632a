#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "child_process.h"

using namespace std::chrono_literals;
using versari::testing::run_child;

namespace {

TEST(HostStartUp, AnInvalidServiceAddressStopsWithOneLine) {
    const auto result = run_child(VERSARI_HOST_BIN, {},
                                  {{"VERSARI_SERVICE_URL", "http://x; script-src *"},
                                   {"DISPLAY", ""},
                                   {"XDG_DATA_HOME", ::testing::TempDir() + "/bad-address-data"},
                                   {"XDG_STATE_HOME", ::testing::TempDir() + "/bad-address-state"}},
                                  30s);
    EXPECT_EQ(result.exit_code, 101);
    EXPECT_EQ(result.err, "Invalid service address: http://x; script-src *\n");
}

}  // namespace
