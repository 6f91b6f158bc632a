// Lookup and decode cost of the embedded page: every file of the built page once, then the start page and a
// route's fallback many times, as the window asks for them.
#include <chrono>
#include <cstdio>
#include <string>

#include "manifest/asset_resolver.h"

using namespace versari::manifest;
using Clock = std::chrono::steady_clock;

namespace {

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main() {
    const EmbeddedAssets assets(desktop_dist_assets());
    const auto keys = assets.keys();
    std::size_t bytes = 0;
    const auto all = Clock::now();
    for (const auto key : keys) bytes += assets.get(key)->size();
    std::printf("decode every file: %zu files, %zu bytes in %.2f ms\n", keys.size(), bytes, ms_since(all));

    const EmbeddedAssetResolver resolver(assets, ContentPolicy(kDefaultServiceAddress));
    constexpr int kRounds = 2000;
    for (const char* path : {"/", "/songs/42", "/%2e%2e/%2e%2e/etc/passwd"}) {
        const auto start = Clock::now();
        std::size_t served = 0;
        for (int i = 0; i < kRounds; ++i) served += resolver.serve("localhost", path) ? 1 : 0;
        std::printf("resolve %-28s %.3f ms per request (%zu served)\n", path, ms_since(start) / kRounds,
                    served);
    }
    const auto lookups = Clock::now();
    std::size_t found = 0;
    for (int i = 0; i < kRounds * 100; ++i) found += assets.contains("/assets/not-there.js") ? 1 : 0;
    std::printf("miss lookup: %.1f ns (%zu found)\n", ms_since(lookups) * 1e6 / (kRounds * 100), found);
    return 0;
}
