/*
 * Decides whether this processor can run the speech engine and how many processors the process may
 * use. One table pairs each required feature with its run-time check: the host probe looks names
 * up in it, and the missing-feature list walks it in order with whichever probe it is given. The
 * check then turns that list into nothing or one sentence for the page.
 */
#include "transcription/cpu_features.h"

#include <sched.h>

#include <algorithm>
#include <array>
#include <thread>

namespace versari::transcription {
namespace {

struct Feature {
    std::string_view name;
    bool (*present)();
};

// GCC's run-time check already requires the OS to save the AVX registers before it reports AVX, AVX2,
// FMA or F16C, so a feature it reports is one the engine can use.
constexpr std::array<Feature, 6> kRequired{{
    {"SSE4.2", [] { return __builtin_cpu_supports("sse4.2") != 0; }},
    {"AVX", [] { return __builtin_cpu_supports("avx") != 0; }},
    {"AVX2", [] { return __builtin_cpu_supports("avx2") != 0; }},
    {"BMI2", [] { return __builtin_cpu_supports("bmi2") != 0; }},
    {"FMA", [] { return __builtin_cpu_supports("fma") != 0; }},
    {"F16C", [] { return __builtin_cpu_supports("f16c") != 0; }},
}};

}  // namespace

CpuFeatureProbe host_cpu_probe() {
    return [](std::string_view name) {
        // Fills the data that the checks in the table read; calling it again on each query is
        // harmless.
        __builtin_cpu_init();
        for (const Feature& feature : kRequired) {
            if (feature.name == name) return feature.present();
        }
        // A name outside the table counts as absent.
        return false;
    };
}

std::vector<std::string> missing_cpu_features(const CpuFeatureProbe& probe) {
    std::vector<std::string> missing;
    for (const Feature& feature : kRequired) {
        if (!probe(feature.name)) missing.emplace_back(feature.name);
    }
    return missing;
}

std::optional<std::string> check_cpu_features(const CpuFeatureProbe& probe) {
    const std::vector<std::string> missing = missing_cpu_features(probe);
    if (missing.empty()) return std::nullopt;
    std::string joined;
    for (const std::string& name : missing) {
        // Without AVX2 and FMA this builds "AVX2, FMA".
        if (!joined.empty()) joined += ", ";
        joined += name;
    }
    return "Voice transcription needs a processor with AVX2 (most made since 2013); this one lacks " +
           joined + ".";
}

unsigned usable_cpu_count() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // hardware_concurrency may answer 0 when the count is unknown, hence the floor of 1.
    if (sched_getaffinity(0, sizeof set, &set) != 0) return std::max(1U, std::thread::hardware_concurrency());
    return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
}

}  // namespace versari::transcription
