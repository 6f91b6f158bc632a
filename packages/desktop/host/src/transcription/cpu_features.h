#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace versari::transcription {

// Answers whether the processor offers a feature, by its display name ("AVX2"). The real probe asks the
// processor and the kernel; tests inject their own.
using CpuFeatureProbe = std::function<bool(std::string_view feature)>;

// The processor as the speech engine sees it: a feature counts only when the OS has enabled its registers.
CpuFeatureProbe host_cpu_probe();

// The features the speech engine is built for that the processor lacks, in a fixed order.
std::vector<std::string> missing_cpu_features(const CpuFeatureProbe& probe = host_cpu_probe());

// The processors this process may run on (its affinity mask), at least 1.
unsigned usable_cpu_count();

// Nothing when every feature is present, else the one text the page shows.
std::optional<std::string> check_cpu_features(const CpuFeatureProbe& probe = host_cpu_probe());

}  // namespace versari::transcription
