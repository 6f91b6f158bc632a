/*
 * Checks the log plugin by what it writes, to standard error and to files in a temporary folder.
 * Each test builds a headless host with a log Config, logs while that host is alive, then reads
 * the captured text and the folder back. Where a warning at start is expected, the capture begins
 * before the host is built.
 */
#include "versari/fw/plugins/log.h"

#include <gtest/gtest.h>

#include <spdlog/spdlog.h>

#include <sys/stat.h>

#include <functional>
#include <regex>
#include <set>

#include "test_support.h"
#include "versari/fw/error.h"
#include "versari/fw/host.h"

namespace fw = versari::fw;
namespace fs = std::filesystem;
using fw::testing::read_file;
using fw::testing::TempFolder;

namespace {

std::unique_ptr<fw::Host> host_with_log(fw::log::Config config) {
    fw::HostBuilder builder;
    builder.plugin(fw::log::plugin(std::move(config)));
    fw::AppConfig app;
    app.identifier = "com.versari.test";
    return builder.build_headless(std::move(app));
}

// Returns each name but versari.log, whether or not it is a log, so a test that adds other files
// must allow for them in its counts.
std::set<std::string> rotated_files(const fs::path& folder) {
    std::set<std::string> out;
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::string name = entry.path().filename().string();
        if (name != "versari.log") out.insert(name);
    }
    return out;
}

}  // namespace

TEST(Log, InfoFilterAndBothOutputsWithTheLineLayout) {
    TempFolder dir;
    auto host = host_with_log({.outputs = {fw::log::Stderr{}, fw::log::Folder{dir.path(), "versari"}},
                               .level = fw::log::Level::Info,
                               .max_file_size = 1'000'000});
    ::testing::internal::CaptureStderr();
    // Below the Info level, so it must reach neither output; the whole-text match further down
    // would fail on an extra line.
    fw::log::get("versari::transcription::pipeline")->debug("[pipeline] hidden");
    fw::log::get("versari::commands")->warn("[whisper] careful");
    // Goes through spdlog's default logger, which is expected to write to the same outputs under
    // the name "versari".
    spdlog::info("Versari {} starting on {}", "0.1.5", "linux-x86_64");
    std::string err = ::testing::internal::GetCapturedStderr();
    std::string file = read_file(dir.path() / "versari.log");

    const std::regex expected(
        R"(\[\d{4}-\d\d-\d\d\]\[\d\d:\d\d:\d\d\]\[versari::commands\]\[WARN\] \[whisper\] careful
\[\d{4}-\d\d-\d\d\]\[\d\d:\d\d:\d\d\]\[versari\]\[INFO\] Versari 0\.1\.5 starting on linux-x86_64
)");
    EXPECT_TRUE(std::regex_match(err, expected)) << err;
    EXPECT_TRUE(std::regex_match(file, expected)) << file;
    EXPECT_TRUE(fw::log::enabled(fw::log::Level::Warn));
    EXPECT_FALSE(fw::log::enabled(fw::log::Level::Debug));
}

TEST(Log, FullFileOnOpeningIsRotatedAndAtMostFiveRotatedRemain) {
    TempFolder dir;
    fs::path logs = dir.path() / "logs";
    fs::create_directories(logs);
    // Exactly as large as max_file_size, so a file that has just reached the limit already counts
    // as full. The unnamed stream closes at the end of the statement, which puts the bytes on disk
    // before the host looks.
    std::ofstream(logs / "versari.log") << std::string(1'000'000, 'x');
    // Six old files and the one rotated at start make seven; with five allowed, those numbered 1
    // and 2 must go.
    for (int i = 1; i <= 6; ++i) {
        std::ofstream(logs / ("versari_2026-01-0" + std::to_string(i) + "_10-00-00.log")) << "old " << i;
    }
    std::ofstream(logs / "notes.txt") << "not a log";

    auto host = host_with_log({.outputs = {fw::log::Folder{logs, "versari"}}, .max_file_size = 1'000'000});
    auto rotated = rotated_files(logs);
    EXPECT_EQ(rotated.count("notes.txt"), 1u);
    rotated.erase("notes.txt");
    EXPECT_EQ(rotated.size(), 5u);
    // The four newest old files stay, plus the full file under its new name.
    for (int i = 3; i <= 6; ++i) {
        EXPECT_EQ(rotated.count("versari_2026-01-0" + std::to_string(i) + "_10-00-00.log"), 1u);
    }
    EXPECT_EQ(fs::file_size(logs / "versari.log"), 0u);
}

TEST(Log, ManyRotationsKeepFiveUniqueFilesAndTheNewestLines) {
    TempFolder dir;
    auto host = host_with_log({.outputs = {fw::log::Folder{dir.path(), "versari"}}, .max_file_size = 300});
    for (int i = 0; i < 200; ++i) fw::log::get("versari")->info("line {:03}", i);
    auto rotated = rotated_files(dir.path());
    EXPECT_EQ(rotated.size(), 5u);
    for (const auto& name : rotated)
        EXPECT_TRUE(std::regex_match(name, std::regex(R"(versari_[0-9_-]+\.log)")));
    EXPECT_LE(fs::file_size(dir.path() / "versari.log"), 300u);
    EXPECT_NE(read_file(dir.path() / "versari.log").find("line 199"), std::string::npos);
    // Each line is in exactly one file; the newest ones are all still there.
    std::string all = read_file(dir.path() / "versari.log");
    for (const auto& name : rotated) all += read_file(dir.path() / name);
    // Five full files of six lines hold 30, so the last 15 lines are well inside what must remain.
    // Searching again from first + 1 finds a line that was written twice.
    for (int i = 185; i < 200; ++i) {
        std::string line = "line " + std::to_string(i);
        auto first = all.find(line);
        EXPECT_NE(first, std::string::npos) << line;
        EXPECT_EQ(all.find(line, first + 1), std::string::npos) << line;
    }
}

// A rotated name of another program's making (a counter no number holds) neither stops the start nor the
// file's later lines; it is left where it is and named once on standard error.
TEST(Log, ARotatedNameWithACounterOutOfRangeIsLeftAloneAndNamed) {
    TempFolder dir;
    // The counter has 25 digits, more than a 64-bit integer can hold, so converting it fails.
    const std::string odd = "versari_2026-01-01_10-00-00_1234567890123456789012345.log";
    std::ofstream(dir.path() / odd) << "odd";
    ::testing::internal::CaptureStderr();
    auto host = host_with_log({.outputs = {fw::log::Folder{dir.path(), "versari"}}, .max_file_size = 300});
    // At six lines a file this rotates about eight times, so a warning repeated at each rotation
    // would be caught by the last check.
    for (int i = 0; i < 50; ++i) fw::log::get("versari")->info("line {:03}", i);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(read_file(dir.path() / "versari.log").find("line 049"), std::string::npos);
    EXPECT_EQ(read_file(dir.path() / odd), "odd");
    auto rotated = rotated_files(dir.path());
    EXPECT_EQ(rotated.count(odd), 1u);
    EXPECT_EQ(rotated.size(), 6u) << "the odd file and the five newest rotated ones";
    const std::string said = (dir.path() / odd).string() + " is not a rotated log name";
    const auto first = err.find(said);
    EXPECT_NE(first, std::string::npos) << err;
    EXPECT_EQ(err.find(said, first + 1), std::string::npos) << "said once: " << err;
}

// A log file that cannot be had, whatever is in its way, leaves the start going with the other outputs;
// standard error says what is in the way and what to do (a pipe there once held the start until something
// read it, and every other case stopped it).
TEST(Log, ALogFileThatCannotBeHadIsLeftOutWithAWarningAndTheStartGoesOn) {
    // The two functions take different paths: `make` gets the log folder itself, which does not
    // exist yet, and `said` gets the folder above it.
    struct Case {
        std::string kind;
        std::function<void(const fs::path&)> make;
        std::function<std::string(const fs::path&)> said;
    };
    const auto not_a_file = [](std::string kind) {
        // Keeps its own copy of `kind`, because the returned function is called long after the
        // parameter is gone.
        return [kind](const fs::path& dir) {
            return "Log: cannot open log file " + (dir / "logs" / "versari.log").string() + ": it is " +
                   kind +
                   ", not a file; move it out of the log folder. This run logs to standard error only.";
        };
    };
    for (const Case& c : std::vector<Case>{
             {"a folder", [](const fs::path& logs) { fs::create_directories(logs / "versari.log"); },
              not_a_file("a folder")},
             {"a pipe",
              [](const fs::path& logs) {
                  fs::create_directories(logs);
                  // A failed ASSERT returns from this lambda only, not from the test. Opening a
                  // pipe for writing normally blocks until there is a reader, so the plugin must
                  // find out what the path is before opening it that way.
                  ASSERT_EQ(::mkfifo((logs / "versari.log").c_str(), 0600), 0);
              },
              not_a_file("a pipe")},
             {"a file in the folder's place",
              [](const fs::path& logs) { std::ofstream(logs) << "in the way"; },
              [](const fs::path& dir) {
                  return "Log: cannot create log folder " + (dir / "logs").string() +
                         ": a file is in its place; move it out of the way. This run logs to standard error "
                         "only.";
              }},
         }) {
        SCOPED_TRACE(c.kind);
        TempFolder dir;
        c.make(dir.path() / "logs");
        ::testing::internal::CaptureStderr();
        {
            // The inner scope ends the host before the captured text is read, so output from its
            // shutdown is included too.
            auto host = host_with_log(
                {.outputs = {fw::log::Stderr{}, fw::log::Folder{dir.path() / "logs", "versari"}}});
            // No level is set in this Config, so the line also relies on the default letting Info
            // through.
            fw::log::get("versari")->info("still logging");
        }
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(c.said(dir.path())), std::string::npos) << err;
        EXPECT_NE(err.find("still logging"), std::string::npos) << err;
    }
}
