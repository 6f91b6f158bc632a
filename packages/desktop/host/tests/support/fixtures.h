#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace versari::testing {

// The project's test data (test-data/); VERSARI_FIXTURES points the tests at another copy.
inline std::filesystem::path fixtures_dir() {
    if (const char* env = std::getenv("VERSARI_FIXTURES"); env != nullptr && *env != '\0') {
        return env;
    }
    return VERSARI_FIXTURES_DEFAULT;
}

inline std::filesystem::path fixture(const std::string& relative) { return fixtures_dir() / relative; }

}  // namespace versari::testing

// The project carries its test data, so a file that is not there is a broken checkout (or a VERSARI_FIXTURES
// that names the wrong folder): the test fails, naming the path it looked for.
#define VERSARI_REQUIRE_FIXTURE(var, relative)                               \
    const std::filesystem::path var = ::versari::testing::fixture(relative); \
    if (!std::filesystem::exists(var)) {                                     \
        GTEST_FAIL() << "test data file not found: " << var.string();        \
    }
