/*
 * Asks a list of update endpoints, in order, whether a newer release exists. Each endpoint is a
 * URL template whose placeholders are filled in before it is fetched, and the answer's status and
 * body decide whether the search ends or moves on. The fetch is passed in as a function, so the
 * search itself does not depend on libcurl; http_get is the libcurl version, with a timeout and a
 * stop token.
 */
#include "versari/fw/plugins/updater_endpoints.h"

#include <curl/curl.h>

#include <memory>

namespace versari::fw::updater {
namespace {

void replace_all(std::string& text, std::string_view from, std::string_view to) {
    // The search goes on behind the inserted text, so a value that contains the pattern itself
    // cannot cause an endless loop.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

// The braces as they look once percent-encoded: "arch" gives "%7B%7Barch%7D%7D". An endpoint may
// have been through a URL encoder before it got here.
std::string encoded(std::string_view name) { return "%7B%7B" + std::string(name) + "%7D%7D"; }

struct CurlDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};

std::size_t append_body(char* data, std::size_t size, std::size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    // Any other count would tell libcurl that the write failed and end the transfer.
    return size * count;
}

}  // namespace

std::string fill_endpoint(std::string_view endpoint, const Placeholders& values) {
    std::string url(endpoint);
    const std::pair<std::string_view, const std::string&> pairs[] = {
        {"target", values.target},
        {"arch", values.arch},
        {"current_version", values.current_version},
        {"bundle_type", values.bundle_type}};
    for (const auto& [name, value] : pairs) {
        replace_all(url, "{{" + std::string(name) + "}}", value);
        replace_all(url, encoded(name), value);
    }
    return url;
}

static int stop_requested(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<const std::stop_token*>(user)->stop_requested() ? 1 : 0;
}

// Returns whatever status the server gave, error statuses included; it throws only when the
// request could not be made or completed.
HttpAnswer http_get(const std::string& url, std::chrono::milliseconds timeout, std::stop_token stop) {
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) throw Error("cannot start an HTTP request");
    HttpAnswer answer;
    char error[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl.get(), CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    // Covers the whole request, connecting and redirects included. libcurl takes 0 as no limit at
    // all.
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, append_body);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &answer.body);
    curl_easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(curl.get(), CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl.get(), CURLOPT_XFERINFOFUNCTION, stop_requested);
    // A pointer to the local token is enough, as the callback runs only inside curl_easy_perform
    // below.
    curl_easy_setopt(curl.get(), CURLOPT_XFERINFODATA, &stop);
    const CURLcode code = curl_easy_perform(curl.get());
    if (code != CURLE_OK) {
        // Asked first, because libcurl would describe the stop as an aborted callback.
        if (stop.stop_requested()) throw Error("Update check stopped");
        throw Error(error[0] != '\0' ? error : curl_easy_strerror(code));
    }
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &answer.status);
    return answer;
}

// The first usable answer wins. If the first endpoint times out, the second answers 404 and the
// third sends a valid manifest, the third decides and passed_over gets two lines.
std::optional<Release> check_endpoints(const std::vector<std::string>& endpoints, const Placeholders& values,
                                       const Fetch& fetch, std::vector<std::string>* passed_over) {
    if (endpoints.empty()) throw Error("Updater does not have any endpoints set.");
    const auto pass = [&](const std::string& url, const std::string& why) {
        if (passed_over != nullptr) passed_over->push_back(url + ": " + why);
    };
    for (const auto& endpoint : endpoints) {
        const std::string url = fill_endpoint(endpoint, values);
        HttpAnswer answer;
        try {
            answer = fetch(url);
        } catch (const std::exception& e) {
            pass(url, e.what());
            continue;
        }
        // 204 is a valid answer meaning no update, so the remaining endpoints are not asked.
        if (answer.status == 204) return std::nullopt;
        if (answer.status < 200 || answer.status >= 300) {
            pass(url, "status " + std::to_string(answer.status));
            continue;
        }
        try {
            // Ends the search with the parser's result. Only a ManifestError moves on to the next
            // endpoint; other exceptions reach the caller.
            return parse_manifest(answer.body, values.current_version);
        } catch (const ManifestError& e) {
            pass(url, e.what());
        }
    }
    // Reached when every endpoint was passed over; the separate reasons are in passed_over, if the
    // caller supplied it.
    throw Error("Could not fetch a valid release JSON from the remote");
}

}  // namespace versari::fw::updater
