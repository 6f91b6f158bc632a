/*
 * Runs the updater's endpoint handling against HTTP servers on the local machine: filling in
 * address placeholders, asking endpoints in the order given and turning their failures into one
 * error. The tests build endpoint lists from server origins and hand them to check_endpoints
 * together with kValues and a fetch function from loopback. They then compare two views of the
 * same check: the release or error that came back, and the request targets the servers saw. Where
 * a test passes a list as the last argument, it also reads why endpoints were passed over.
 */
#include <gtest/gtest.h>

#include "updater_server.h"
#include "versari/fw/error.h"
#include "versari/fw/plugins/updater_endpoints.h"

namespace fw = versari::fw;
namespace updater = versari::fw::updater;
using fw::testing::UpdateServer;

namespace {

// The 0.1.0 here has two uses: it fills {{current_version}}, and it is the version a manifest must
// exceed, so 0.2.0 is an update and 0.1.0 is not.
const updater::Placeholders kValues{"linux", "x86_64", "0.1.0", "appimage"};
// The platform key has to be the target and arch of kValues joined by a dash, or the manifest
// would hold no package for this platform.
const std::string kNewer =
    R"({"version":"0.2.0","notes":"Fixes","platforms":{"linux-x86_64":{"url":"http://x/p","signature":"c2ln"}}})";

// The timeout is captured by value, so the returned function stays usable after this call has
// ended.
updater::Fetch loopback(std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    return [timeout](const std::string& url) { return updater::http_get(url, timeout); };
}

// Returns a marker instead of failing when nothing is thrown, so the caller's comparison prints it
// beside the expected text. An exception that is not an fw::Error passes through and fails the
// test.
std::string error_of(const std::function<void()>& run) {
    try {
        run();
    } catch (const fw::Error& e) {
        return e.what();
    }
    return "<no error>";
}

}  // namespace

TEST(UpdaterEndpoints, FillsPlaceholdersAsWrittenAndPercentEncoded) {
    struct Case {
        std::string endpoint;
        std::string url;
    };
    // The last row shows what must stay untouched: an unknown name in double braces and a known
    // name in single braces. The row before it mixes both spellings and repeats one name, so
    // replacing only the first match would fail.
    for (const auto& c : std::vector<Case>{
             {"https://s/api/desktop/update/{{target}}/{{arch}}/{{current_version}}?bundle={{bundle_type}}",
              "https://s/api/desktop/update/linux/x86_64/0.1.0?bundle=appimage"},
             {"https://r/releases/desktop/latest-{{target}}-{{arch}}.json",
              "https://r/releases/desktop/latest-linux-x86_64.json"},
             {"https://s/u/%7B%7Btarget%7D%7D/%7B%7Barch%7D%7D/"
              "%7B%7Bcurrent_version%7D%7D?b=%7B%7Bbundle_type%7D%7D",
              "https://s/u/linux/x86_64/0.1.0?b=appimage"},
             {"https://s/{{target}}/{{target}}/%7B%7Btarget%7D%7D", "https://s/linux/linux/linux"},
             {"https://s/{{unknown}}/{target}", "https://s/{{unknown}}/{target}"},
         }) {
        EXPECT_EQ(updater::fill_endpoint(c.endpoint, kValues), c.url);
    }
}

TEST(UpdaterEndpoints, AsksInOrderUntilOneAnswers) {
    struct Case {
        std::string name;
        UpdateServer::Reply first;
        // 0 when the first answer settles the check, 1 when the first endpoint is passed over.
        std::size_t second_asked;
        std::string outcome;  // "none", a version, or the error
    };
    const std::vector<Case> cases{
        {"204 from the first", {204, ""}, 0, "none"},
        {"a newer release from the first", {200, kNewer}, 0, "0.2.0"},
        {"the same version from the first",
         {200, R"({"version":"0.1.0","url":"http://x","signature":"s"})"},
         0,
         "none"},
        {"500 from the first", {500, "oops"}, 1, "0.2.0"},
        {"not JSON from the first", {200, "<html>"}, 1, "0.2.0"},
        {"a manifest without a package from the first", {200, R"({"version":"0.3.0"})"}, 1, "0.2.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // New servers for each case keep the request counts from adding up across cases.
        UpdateServer first(c.first);
        UpdateServer second({200, kNewer});
        const auto release = updater::check_endpoints(
            {first.origin() +
                 "/api/desktop/update/{{target}}/{{arch}}/{{current_version}}?bundle={{bundle_type}}",
             second.origin() + "/releases/desktop/latest-{{target}}-{{arch}}.json"},
            kValues, loopback());
        // "none" covers an empty result, which a 204 and an equal version both give; neither of
        // them sends the check on to the second endpoint.
        EXPECT_EQ(release ? release->version : "none", c.outcome);
        ASSERT_EQ(first.targets().size(), 1u);
        EXPECT_EQ(first.targets()[0], "/api/desktop/update/linux/x86_64/0.1.0?bundle=appimage");
        EXPECT_EQ(second.targets().size(), c.second_asked);
    }
}

TEST(UpdaterEndpoints, FailuresOfEveryEndpointGiveOneText) {
    UpdateServer broken({500, ""});
    UpdateServer garbage({200, "not json"});
    std::vector<std::string> passed;
    EXPECT_EQ(error_of([&] {
                  updater::check_endpoints({broken.origin() + "/a", garbage.origin() + "/b"}, kValues,
                                           loopback(), &passed);
              }),
              "Could not fetch a valid release JSON from the remote");
    // Stops here on a wrong count, because the next lines index the list.
    ASSERT_EQ(passed.size(), 2u);
    EXPECT_EQ(passed[0], broken.origin() + "/a: status 500");
    EXPECT_EQ(passed[1], garbage.origin() + "/b: the manifest is not JSON");

    // Nothing listens on a closed port, and a file: address is refused before anything is read.
    int closed_port = 0;
    { closed_port = std::stoi(UpdateServer({200, ""}).origin().substr(17)); }
    EXPECT_EQ(error_of([&] {
                  updater::check_endpoints(
                      {"http://127.0.0.1:" + std::to_string(closed_port) + "/", "file:///etc/hostname"},
                      kValues, loopback());
              }),
              "Could not fetch a valid release JSON from the remote");
    // An empty list gets its own text, so a missing setting can be told from endpoints that
    // failed.
    EXPECT_EQ(error_of([&] { updater::check_endpoints({}, kValues, loopback()); }),
              "Updater does not have any endpoints set.");
}

TEST(UpdaterEndpoints, AnEndpointThatNeverAnswersTimesOutAndTheNextIsAsked) {
    UpdateServer silent({200, "", true});
    UpdateServer second({200, kNewer});
    std::vector<std::string> passed;
    // The 300 ms limit bounds the wait on the silent server; loopback's default would hold the
    // test for 30 seconds.
    const auto release = updater::check_endpoints({silent.origin() + "/", second.origin() + "/"}, kValues,
                                                  loopback(std::chrono::milliseconds(300)), &passed);
    ASSERT_TRUE(release);
    EXPECT_EQ(release->version, "0.2.0");
    ASSERT_EQ(passed.size(), 1u);
    EXPECT_NE(passed[0].find("timed out"), std::string::npos) << passed[0];
}
