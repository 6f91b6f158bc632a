/*
 * Checks that the CPU check names missing features in one fixed order and answers nothing when
 * none is missing. Fake probes, which decide feature by feature, cover the wording; a last test
 * asks the default probe about the machine it runs on.
 */
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "transcription/cpu_features.h"

namespace {

using versari::transcription::check_cpu_features;
using versari::transcription::CpuFeatureProbe;
using versari::transcription::missing_cpu_features;

// Answers true for a name outside the given set, so an empty set stands for a processor with
// nothing missing.
CpuFeatureProbe lacking(std::set<std::string> absent) {
    return
        [absent = std::move(absent)](std::string_view name) { return !absent.contains(std::string(name)); };
}

TEST(CpuFeatures, NamesWhatIsMissingInFixedOrder) {
    EXPECT_EQ(
        check_cpu_features(lacking({"FMA", "AVX2"})),
        "Voice transcription needs a processor with AVX2 (most made since 2013); this one lacks AVX2, FMA.");
    EXPECT_EQ(
        check_cpu_features([](std::string_view) { return false; }),
        "Voice transcription needs a processor with AVX2 (most made since 2013); this one lacks SSE4.2, "
        "AVX, AVX2, BMI2, FMA, F16C.");
    EXPECT_EQ(check_cpu_features(lacking({})), std::nullopt);
    EXPECT_TRUE(missing_cpu_features(lacking({})).empty());
}

TEST(CpuFeatures, ThisMachineRunsTheEngine) {
    // The build turns on AVX2, FMA, F16C and BMI2 for whisper.cpp, so the test machine must have them.
    EXPECT_EQ(check_cpu_features(), std::nullopt);
}

}  // namespace
