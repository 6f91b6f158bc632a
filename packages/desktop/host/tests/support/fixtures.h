#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace versari::testing {

// Test data lives outside the repository; VERSARI_FIXTURES overrides the default location.
inline std::filesystem::path fixtures_dir() {
    if (const char* env = std::getenv("VERSARI_FIXTURES"); env != nullptr && *env != '\0') {
        return env;
    }
    return VERSARI_FIXTURES_DEFAULT;
}

inline std::filesystem::path fixture(const std::string& relative) { return fixtures_dir() / relative; }

}  // namespace versari::testing

// Skips the current test, naming the path, when a fixture file is not there.
#define VERSARI_REQUIRE_FIXTURE(var, relative)                               \
    const std::filesystem::path var = ::versari::testing::fixture(relative); \
    if (!std::filesystem::exists(var)) {                                     \
        GTEST_SKIP() << "fixture not found: " << var.string()                \
                     << " (set VERSARI_FIXTURES to the fixtures folder)";    \
    }
