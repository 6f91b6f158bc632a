/*
 * Exercises the package download on its own, without a host or signatures, against a loopback
 * server whose replies can omit the length, break off or stall. Each test passes a fresh folder
 * and a callback to download_package, then checks the events or the error text, and finally lists
 * the folder. A success must leave exactly the returned file there, while a failure or a stop must
 * leave nothing.
 */
#include <gtest/gtest.h>

#include "test_support.h"
#include "updater_server.h"
#include "versari/fw/error.h"
#include "versari/fw/plugins/updater_download.h"

namespace fs = std::filesystem;
namespace fw = versari::fw;
namespace updater = versari::fw::updater;
using fw::testing::read_file;
using fw::testing::TempFolder;
using fw::testing::UpdateServer;
using Kind = updater::DownloadEvent::Kind;

namespace {

std::string package_bytes() {
    std::string bytes(300000, '\0');
    // The pattern has a period of 251, which divides no power of two, so a lost or repeated block
    // of a usual buffer size shifts the bytes and breaks the comparison.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 % 251);
    return bytes;
}

// Collects what the callback reports. `announced` stays empty when the server gives no length,
// which is different from a length of zero.
struct Seen {
    std::optional<std::uint64_t> announced;
    bool started = false, finished = false;
    std::uint64_t sum = 0;
};

std::vector<fs::path> files_in(const fs::path& dir) {
    std::vector<fs::path> out;
    for (const auto& entry : fs::directory_iterator(dir)) out.push_back(entry.path());
    return out;
}

}  // namespace

TEST(UpdaterDownload, ChunksSumToTheFileWithAndWithoutALength) {
    const std::string bytes = package_bytes();
    for (const bool no_length : {false, true}) {
        SCOPED_TRACE(no_length ? "without Content-Length" : "with Content-Length");
        TempFolder dir;
        UpdateServer server({.status = 200, .body = bytes, .no_length = no_length});
        Seen seen;
        const fs::path file = updater::download_package(server.origin() + "/p.AppImage", dir.path(),
                                                        [&](const updater::DownloadEvent& e) {
                                                            if (e.kind == Kind::Started) {
                                                                // Started must come once and before any progress,
                                                                // since a page sizes its progress bar from it.
                                                                EXPECT_FALSE(seen.started);
                                                                seen.started = true;
                                                                seen.announced = e.content_length;
                                                            } else if (e.kind == Kind::Progress) {
                                                                EXPECT_TRUE(seen.started);
                                                                seen.sum += e.chunk_length;
                                                            } else {
                                                                seen.finished = true;
                                                            }
                                                        },
                                                        {});
        // The callback writes to `seen` without a lock and the checks follow directly, so the
        // events have to be delivered before download_package returns.
        EXPECT_TRUE(seen.finished);
        EXPECT_EQ(seen.sum, bytes.size());
        EXPECT_EQ(seen.announced, no_length ? std::nullopt : std::optional<std::uint64_t>(bytes.size()));
        EXPECT_EQ(read_file(file), bytes);
        EXPECT_EQ(file.parent_path(), dir.path());
        // Comparing the whole listing also catches a partial or temporary file left beside the
        // result.
        EXPECT_EQ(files_in(dir.path()), std::vector<fs::path>{file});
    }
}

TEST(UpdaterDownload, FailuresLeaveNoFile) {
    const std::string bytes = package_bytes();
    struct Case {
        std::string name;
        UpdateServer::Reply reply;
        std::uint64_t max_bytes;
        std::string error;  // the start of the text
    };
    // The first case breaks off after 180000 of 300000 bytes. The two limit cases expect the same
    // text by different routes: with a length the excess is known from the header, without one it
    // shows only by counting the bytes that arrive.
    const std::vector<Case> cases{
        {"dropped at 60 %",
         {.status = 200, .body = bytes, .cut_at = bytes.size() * 6 / 10},
         updater::kMaxPackageBytes,
         "transfer closed with"},
        {"not found",
         {.status = 404, .body = "missing"},
         updater::kMaxPackageBytes,
         "the package download answered status 404"},
        {"announced over the limit",
         {.status = 200, .body = bytes},
         1000,
         "the package is larger than 1000 bytes"},
        {"over the limit without a length",
         {.status = 200, .body = bytes, .no_length = true},
         1000,
         "the package is larger than 1000 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder dir;
        UpdateServer server(c.reply);
        try {
            updater::download_package(
                server.origin() + "/p", dir.path(), [](const updater::DownloadEvent&) {}, {}, c.max_bytes);
            // This failure isn't fatal, so the folder is still checked and the remaining cases
            // still run. An exception of a type other than fw::Error isn't caught here and fails
            // the test.
            ADD_FAILURE() << "downloaded";
        } catch (const fw::Error& e) {
            EXPECT_TRUE(std::string(e.what()).starts_with(c.error)) << e.what();
        }
        EXPECT_TRUE(files_in(dir.path()).empty());
    }
}

TEST(UpdaterDownload, AStopMidDownloadEndsItWithoutAFile) {
    const std::string bytes = package_bytes();
    TempFolder dir;
    // After 1000 bytes the server holds the connection, so the download ends through the stop
    // request and not by completing.
    UpdateServer server({.status = 200, .body = bytes, .cut_at = 1000, .hold_after_cut = true});
    std::stop_source stop;
    try {
        updater::download_package(
            server.origin() + "/p", dir.path(),
            [&](const updater::DownloadEvent& e) {
                // The request comes from inside the download's own callback. Repeating it on a
                // later progress event has no effect.
                if (e.kind == Kind::Progress) stop.request_stop();  // as the host does at exit
            },
            stop.get_token());
        ADD_FAILURE() << "downloaded";
    } catch (const fw::Error& e) {
        EXPECT_EQ(std::string(e.what()), "Download stopped");
    }
    EXPECT_TRUE(files_in(dir.path()).empty());
}

TEST(UpdaterDownload, OnlyHttpAndHttps) {
    TempFolder dir;
    // The third address lacks the colon after the scheme and the last is empty, so malformed input
    // must give the same error as a foreign scheme. No server is running, because the refusal has
    // to come before any connection.
    for (const auto* url : {"file:///etc/hostname", "ftp://127.0.0.1/p", "HTTP//x", ""}) {
        SCOPED_TRACE(url);
        try {
            updater::download_package(url, dir.path(), [](const updater::DownloadEvent&) {}, {});
            ADD_FAILURE() << "downloaded";
        } catch (const fw::Error& e) {
            EXPECT_EQ(std::string(e.what()), "Update URL must use http or https");
        }
    }
    EXPECT_TRUE(files_in(dir.path()).empty());
}
