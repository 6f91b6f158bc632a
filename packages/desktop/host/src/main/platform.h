#pragma once

// The platform text of this build: operating system and processor architecture joined by a hyphen.

#include <string>
#include <string_view>

namespace versari::host {

inline constexpr std::string_view kOperatingSystem = "linux";

#if defined(__x86_64__)
inline constexpr std::string_view kArchitecture = "x86_64";
#elif defined(__aarch64__)
inline constexpr std::string_view kArchitecture = "aarch64";
#else
#error "unsupported processor architecture"
#endif

// "linux-x86_64"; also the answer of client_platform.
inline std::string platform_text() {
    return std::string(kOperatingSystem) + "-" + std::string(kArchitecture);
}

}  // namespace versari::host
