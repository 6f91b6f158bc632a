#pragma once

// Asking the update endpoints: each template is filled in (placeholders as written and percent-encoded),
// asked in order, and the first usable answer decides. "204 No Content" means no update; a failed request,
// a failure status or an unusable manifest passes on to the next endpoint.

#include <chrono>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "versari/fw/plugins/updater_manifest.h"

namespace versari::fw::updater {

struct Placeholders {
    std::string target = "linux";
    std::string arch = "x86_64";
    std::string current_version;
    std::string bundle_type;
};

std::string fill_endpoint(std::string_view endpoint, const Placeholders& values);

struct HttpAnswer {
    long status = 0;
    std::string body;
};

// One GET; throws fw::Error when no answer arrives (refused, dropped, timed out).
using Fetch = std::function<HttpAnswer(const std::string& url)>;

// A GET through libcurl, following redirects, bounded by `timeout` as a whole; `stop` ends it early.
HttpAnswer http_get(const std::string& url, std::chrono::milliseconds timeout, std::stop_token stop = {});

// The release the first answering endpoint offers, or nullopt for no update. Throws fw::Error
// "Updater does not have any endpoints set." or "Could not fetch a valid release JSON from the remote".
// `passed_over` (optional) receives one line per endpoint that was passed over and why.
std::optional<Release> check_endpoints(const std::vector<std::string>& endpoints, const Placeholders& values,
                                       const Fetch& fetch, std::vector<std::string>* passed_over = nullptr);

}  // namespace versari::fw::updater
