// Model downloads against a loopback repository: the fixture model under a catalogue name with its real
// size and digest, and the repository's faults picked by the first segment of the base address.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "model_repository.h"
#include "models/download.h"
#include "scratch_folder.h"
#include "updater_server.h"

namespace {

namespace fs = std::filesystem;
namespace models = versari::models;
using namespace std::chrono_literals;
using versari::fw::testing::UpdateServer;
using versari::testing::ScratchFolder;
using Repository = versari::testing::ModelRepositoryServer;

constexpr const char* kTiny = "ggml-tiny.en.bin";
// The fixture's exact size, which the progress, the limits and the error texts below are measured
// against.
constexpr std::uint64_t kTinySize = 586'836;
constexpr const char* kRevision = versari::testing::kTestModelRevision;

// Reads the whole file as bytes. A file that cannot be opened gives an empty string, so a missing
// model shows up as a failed comparison and not as an exception.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<models::ModelRepository::Entry> test_catalogue() {
    std::vector<models::ModelRepository::Entry> entries;
    for (const auto& e : versari::testing::kTestModelCatalogue)
        entries.push_back({e.file_name, e.sha256, e.size_bytes});
    return entries;
}

// What one download call came to. With ok false, text holds the message of the exception and
// events what was reported before it.
struct Outcome {
    bool ok = false;
    std::string text;  // the path, or the error text
    std::vector<models::DownloadProgress> events;
};

// Gives each test an empty data folder and a loopback repository of its own, so files and request
// counts start from nothing. Tests with one caller use download(); those that need two callers at
// once share one guard between threads.
class ModelDownload : public ::testing::Test {
  protected:
    void SetUp() override {
        const fs::path fixture = versari::testing::fixture("models/for-tests-ggml-tiny.en.bin");
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without
        // its model.
        if (!fs::exists(fixture)) GTEST_FAIL() << "test data file not found: " << fixture.string();
        tiny_ = read_file(fixture);
        repository_ = std::make_unique<Repository>(tiny_);
        folders_.app_data_dir = [this] { return data_.path(); };
    }

    // The fault becomes part of the base address, so the choice of guard decides how the
    // repository behaves. Two guards know nothing of each other's downloads: tests of waiting,
    // joining or cancelling must pass the same one to all callers.
    std::shared_ptr<models::DownloadGuard> guard(const std::string& fault) {
        return std::make_shared<models::DownloadGuard>(std::make_shared<const models::ModelRepository>(
            repository_->base(fault), kRevision, test_catalogue()));
    }

    // Runs one download to its end on the calling thread and turns an exception into text, so that
    // tests can compare failures as values and run this inside std::async.
    Outcome download(models::DownloadGuard& g, const std::string& name, models::TransferLimits limits = {}) {
        Outcome out;
        std::mutex mutex;
        try {
            out.text = models::download_whisper_model(
                           g, folders_, name,
                           [&](const models::DownloadProgress& p) {
                               // The lock keeps the list whole even if progress is reported from
                               // another thread than the caller's.
                               std::lock_guard lock(mutex);
                               out.events.push_back(p);
                           },
                           limits)
                           .string();
            out.ok = true;
        } catch (const std::exception& e) {
            out.text = e.what();
        }
        return out;
    }
    // Makes a fresh guard that lives just for this call. Calls one after the other therefore share
    // only the folder on disk and the repository.
    Outcome download(const std::string& fault, const std::string& name = kTiny,
                     models::TransferLimits limits = {}) {
        return download(*guard(fault), name, limits);
    }

    fs::path models() const { return data_.path() / "models"; }
    fs::path target() const { return models() / kTiny; }
    // Where the bytes gather before the model is put in place under its own name.
    fs::path part() const { return models() / (std::string(kTiny) + ".part"); }

    // Members are destroyed in reverse order, so the folder outlives the repository and the
    // callback in folders_ that asks for its path.
    ScratchFolder data_;
    std::string tiny_;
    std::unique_ptr<Repository> repository_;
    models::AppFolders folders_;
};

// The text of a transfer that arrived but failed its size or digest check; the reason in the
// brackets tells which.
std::string damaged(const std::string& why) {
    return std::string("Download of ") + kTiny + " was incomplete or damaged (" + why +
           "); please try again.";
}

// Runs one download for each row and compares the text, the two files and the progress. The rows
// show a rule for the ".part": a broken stream leaves it, while a file found to have the wrong
// size or digest is removed.
TEST_F(ModelDownload, EachFaultOfTheRepositoryGivesItsTextAndLeavesItsFilesOnDisk) {
    struct Case {
        std::string fault;
        std::string text;                    // exact, or a prefix when it ends in "..."
        bool target;                         // the model is in place afterwards
        bool part;                           // a ".part" file stays
        bool events;                         // progress was reported...
        std::optional<std::uint64_t> total;  // ...with this declared length
    };
    constexpr auto kFull = kTinySize;
    // For answers that declare no length: progress then carries no total.
    constexpr auto kNone = std::nullopt;
    // In "short" the declared length is itself one byte too small, so the transfer ends normally
    // with a total of 586835 and only the size check catches it. Three redirects are followed and
    // eleven are too many. Failures before the body begins leave no file and report no progress.
    const Case cases[] = {
        {"good", "", true, false, true, kFull},
        {"no-length", "", true, false, true, kNone},
        {"redirect-3", "", true, false, true, kFull},
        // The blank line after a trailer is no second head: the file is not opened again.
        {"trailer", "", true, false, true, kNone},
        {"drop-1000", "Stream error: ...", false, true, true, kFull},
        {"short", damaged("ggml-tiny.en.bin is 586835 bytes, expected 586836"), false, false, true,
         kFull - 1},
        {"flipped", damaged("ggml-tiny.en.bin does not match its published SHA-256"), false, false, true,
         kFull},
        {"endless", damaged("ggml-tiny.en.bin is more than 586836 bytes"), false, false, true, kNone},
        {"status-404", "Download failed: HTTP 404 Not Found", false, false, false, kNone},
        {"status-599", "Download failed: HTTP 599 <unknown status code>", false, false, false, kNone},
        {"status-302", "Download failed: HTTP 302 Found", false, false, false, kNone},
        {"redirect-11", "HTTP request failed: ...", false, false, false, kNone},
        {"long-header", "HTTP request failed: the repository sent a header line too long to read", false,
         false, false, kNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        // Without this, the ".part" left by "drop-1000" or a model from an earlier row would be
        // counted for the next one.
        fs::remove_all(models());
        const Outcome got = download(c.fault);
        if (c.text.empty()) {
            EXPECT_TRUE(got.ok) << got.text;
            EXPECT_EQ(got.text, target().string());
            EXPECT_EQ(read_file(target()), tiny_);
        } else if (c.text.ends_with("...")) {
            EXPECT_FALSE(got.ok);
            // Cuts off the three dots: "Stream error: ..." is compared as the prefix "Stream
            // error: ", since the rest of the message is not fixed here.
            EXPECT_TRUE(got.text.starts_with(c.text.substr(0, c.text.size() - 3))) << got.text;
        } else {
            EXPECT_EQ(got.text, c.text);
        }
        EXPECT_EQ(fs::exists(target()), c.target);
        EXPECT_EQ(fs::exists(part()), c.part);
        EXPECT_EQ(!got.events.empty(), c.events);
        // Starting from 0 makes the first event count too: it must report at least one byte, and
        // each later one more than the one before.
        std::uint64_t last = 0;
        bool rising = true;
        bool totals = true;
        for (const auto& e : got.events) {
            rising = rising && e.downloaded > last;
            totals = totals && e.total == c.total;
            last = e.downloaded;
        }
        EXPECT_TRUE(rising);
        EXPECT_TRUE(totals);
        // A finished download must have reported its last byte, or a progress bar would stop short
        // of the end.
        if (c.target) {
            EXPECT_EQ(last, kTinySize);
        }
        // The last reported count equals the size on disk, so progress does not run ahead of what
        // was written.
        if (c.part) {
            EXPECT_EQ(fs::file_size(part()), last);
        }
    }
}

// A repository that keeps sending a trickle (320 bytes a second) never ended a download by itself: below the
// floor it ends as a stall does.
TEST_F(ModelDownload, ATrickleBelowTheFloorEndsAsAStallDoes) {
    // At 320 bytes a second, two seconds bring about 640 bytes, and the whole model would take
    // some 30 minutes. The short stall_time keeps the test quick.
    const Outcome trickled = download("drip", kTiny, {.stall_time = 2s});
    EXPECT_TRUE(trickled.text.starts_with("Stream error: ")) << trickled.text;
    EXPECT_FALSE(trickled.events.empty()) << "it had begun";
    EXPECT_FALSE(fs::exists(target()));
}

TEST_F(ModelDownload, AStalledTransferEndsAsAStreamErrorAndTheNextTryStartsAfresh) {
    const Outcome stalled = download("stall", kTiny, {.stall_time = 2s});
    EXPECT_TRUE(stalled.text.starts_with("Stream error: ")) << stalled.text;
    // The bytes received before the silence stay on disk under the ".part" name.
    EXPECT_EQ(fs::file_size(part()), 1000U);
    const Outcome again = download("good");
    EXPECT_TRUE(again.ok) << again.text;
    EXPECT_FALSE(fs::exists(part()));
    // Adding a whole new transfer to the 1000 old bytes would give 587836 bytes, so this
    // comparison also shows that the leftover was not kept in front.
    EXPECT_EQ(read_file(target()), tiny_);
}

TEST_F(ModelDownload, AGoodModelInPlaceIsAnsweredWithoutARequestAndADamagedOneIsReplaced) {
    fs::create_directories(models());
    std::ofstream(target(), std::ios::binary) << tiny_;
    const Outcome kept = download("good");
    EXPECT_EQ(kept.text, target().string());
    // The file on disk was enough: its content was accepted without asking the repository.
    EXPECT_EQ(repository_->requests(), 0U);
    EXPECT_TRUE(kept.events.empty());

    std::string spoilt = tiny_;
    // Flips one bit of the last byte. The size stays right, so only the digest can show that this
    // copy is damaged.
    spoilt.back() ^= 1;
    std::ofstream(target(), std::ios::binary | std::ios::trunc) << spoilt;
    // A failed download leaves the old file where it was.
    EXPECT_EQ(download("flipped").text, damaged("ggml-tiny.en.bin does not match its published SHA-256"));
    EXPECT_EQ(read_file(target()), spoilt);
    const Outcome replaced = download("good");
    EXPECT_TRUE(replaced.ok) << replaced.text;
    EXPECT_EQ(read_file(target()), tiny_);
    // One request for "flipped" and one for the last "good"; the first call in this test made
    // none.
    EXPECT_EQ(repository_->requests(), 2U);
}

TEST_F(ModelDownload, NamesOutsideTheCatalogueTouchNothing) {
    // Other letter case, an empty name and a leading space are refused as well: the name must
    // match the catalogue exactly, with no trimming or folding.
    for (const std::string name : {"ggml-silero-v5.1.2.bin", "GGML-TINY.EN.BIN", "", " ggml-tiny.en.bin"}) {
        EXPECT_EQ(download("good", name).text, "'" + name + "' is not a model this app can download");
    }
    EXPECT_FALSE(fs::exists(models()));
    // The refusal comes before the network as well as before the folder is created.
    EXPECT_EQ(repository_->requests(), 0U);
}

TEST_F(ModelDownload, WhatIsInTheWayOfTheFilesIsNamed) {
    // A folder where the ".part" goes: the head has arrived, nothing could be written.
    fs::create_directories(part());
    const Outcome blocked = download("good");
    EXPECT_EQ(blocked.text, "Cannot create file: Is a directory");
    // Progress counts written bytes, so none is reported when the file could not be opened.
    EXPECT_TRUE(blocked.events.empty());
    // The folder is empty, so a plain remove is enough to clear the way for the second half.
    fs::remove(part());

    // A folder where the model goes: the verified ".part" stays for the next try.
    fs::create_directories(target() / "inside");
    // The folder inside keeps the target from being empty, so it can be neither replaced by a
    // rename nor deleted by a plain remove.
    EXPECT_EQ(download("good").text, "Cannot replace the old ggml-tiny.en.bin: Is a directory");
    // Unlike a file with a wrong digest, this one passed its check and failed only at the last
    // step, so it is kept whole.
    EXPECT_EQ(read_file(part()), tiny_);
    EXPECT_TRUE(fs::is_directory(target()));
}

TEST_F(ModelDownload, ARefusedConnectionFailsTheRequest) {
    int closed_port = 0;
    { closed_port = std::stoi(UpdateServer({200, ""}).origin().substr(17)); }
    // Built by hand, because guard() would point at the repository that does answer.
    models::DownloadGuard g(std::make_shared<const models::ModelRepository>(
        "http://127.0.0.1:" + std::to_string(closed_port) + "/", kRevision, test_catalogue()));
    const Outcome got = download(g, kTiny);
    EXPECT_TRUE(got.text.starts_with("HTTP request failed: ")) << got.text;
    EXPECT_FALSE(fs::exists(part()));
}

TEST_F(ModelDownload, ASecondRequestForTheModelWaitsAndFindsTheFirstOnesFile) {
    // One guard for both threads; with one each, neither would know of the other and both would
    // download.
    auto g = guard("slow");
    auto first = std::async(std::launch::async, [&] { return download(*g, kTiny); });
    auto second = std::async(std::launch::async, [&] { return download(*g, kTiny); });
    const Outcome a = first.get();
    const Outcome b = second.get();
    EXPECT_TRUE(a.ok) << a.text;
    EXPECT_TRUE(b.ok) << b.text;
    EXPECT_EQ(a.text, b.text);
    EXPECT_EQ(repository_->requests(), 1U);
    // Either thread may come first, so the test asks only that exactly one list is empty. The
    // caller that waited gets the path of the finished file and has no progress of its own to
    // report.
    EXPECT_EQ(a.events.empty() + b.events.empty(), 1) << "one of them downloaded";
    EXPECT_EQ(read_file(target()), tiny_);
}

// The command's way: a second request of a running model holds no thread; it is told when to ask again.
TEST_F(ModelDownload, ARequestForARunningModelAnswersAtOnceAndIsCalledWhenItMayAskAgain) {
    // The stalled transfer, under the default limits, keeps the model busy while the second
    // request is made.
    auto g = guard("stall");
    std::promise<void> first_piece;
    // Progress may be reported more than once, and setting a promise a second time throws.
    std::once_flag once;
    auto running = std::async(std::launch::async, [&] {
        try {
            models::download_whisper_model(*g, folders_, kTiny, [&](const models::DownloadProgress&) {
                std::call_once(once, [&] { first_piece.set_value(); });
            });
        } catch (const std::exception& e) {
            return std::string(e.what());
        }
        return std::string("<downloaded>");
    });
    // Waiting for the first piece makes sure that the download is really running before the second
    // request is made.
    ASSERT_EQ(first_piece.get_future().wait_for(60s), std::future_status::ready);
    std::promise<void> free;
    // An empty result means that another call has the model. The last argument is kept and called
    // when that one ends.
    EXPECT_FALSE(models::download_whisper_model_unless_running(
        *g, folders_, kTiny, {}, [&](const models::DownloadOutcome&) { free.set_value(); }));
    auto freed = free.get_future();
    // A wait of zero seconds only looks: the callback must not have been called while the transfer
    // still runs.
    EXPECT_EQ(freed.wait_for(0s), std::future_status::timeout);
    // Ends the transfer, which in turn calls the waiting callback; the guard takes no new
    // downloads from here on.
    g->stop();
    EXPECT_EQ(freed.wait_for(30s), std::future_status::ready);
    EXPECT_EQ(running.get(), "Download stopped");
    try {
        models::download_whisper_model_unless_running(*g, folders_, kTiny, {},
                                                      [](const models::DownloadOutcome&) {});
        // Reached only if the call returns. It records a failure without throwing, so the handler
        // below cannot hide it.
        ADD_FAILURE() << "asked again after the host's end";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Download stopped");
    }
}

TEST_F(ModelDownload, DifferentModelsDownloadAtTheSameTime) {
    auto g = guard("slow");
    // The size of the second model in the test catalogue, 2097152 bytes; the file size at the end
    // is checked against it.
    constexpr std::uint64_t kBaseSize = 2U * 1024 * 1024;
    std::promise<void> base_started;
    std::once_flag once;
    // What the big model had received, as its progress said.
    std::atomic<std::uint64_t> base_received{0};
    auto base = std::async(std::launch::async, [&] {
        Outcome out;
        try {
            out.text =
                models::download_whisper_model(*g, folders_, "ggml-base.en.bin",
                                               [&](const models::DownloadProgress& p) {
                                                   // Stored before the signal, so the small download
                                                   // starts with a count already in place.
                                                   base_received = p.downloaded;
                                                   std::call_once(once, [&] { base_started.set_value(); });
                                               })
                    .string();
            out.ok = true;
        } catch (const std::exception& e) {
            out.text = e.what();
        }
        return out;
    });
    ASSERT_EQ(base_started.get_future().wait_for(60s), std::future_status::ready);
    // The small model starts once the big one is under way (paced over more than a second). Its first piece
    // must arrive while the big one has not received all of its bytes: one after the other, the big one
    // would be whole by then.
    std::optional<std::uint64_t> base_at_first_tiny;
    std::once_flag first_tiny;
    Outcome t;
    try {
        t.text = models::download_whisper_model(*g, folders_, kTiny, [&](const models::DownloadProgress&) {
                     // Only the first piece takes the reading. Later ones would overwrite it with
                     // counts from a time when the big model may be whole.
                     std::call_once(first_tiny, [&] { base_at_first_tiny = base_received.load(); });
                 }).string();
        t.ok = true;
    } catch (const std::exception& e) {
        t.text = e.what();
    }
    // The big download has ended after this line, so base_received holds its final count in the
    // comparisons below.
    const Outcome b = base.get();
    EXPECT_TRUE(b.ok) << b.text;
    EXPECT_TRUE(t.ok) << t.text;
    ASSERT_TRUE(base_at_first_tiny.has_value());
    // Both bounds are needed: below the full size shows that the big one was unfinished, and the
    // growth afterwards shows that it was not simply stuck.
    EXPECT_LT(*base_at_first_tiny, kBaseSize) << "the two downloads ran one after the other";
    EXPECT_GT(base_received.load(), *base_at_first_tiny) << "the big one went on receiving meanwhile";
    EXPECT_EQ(fs::file_size(models() / "ggml-base.en.bin"), kBaseSize);
    EXPECT_EQ(read_file(target()), tiny_);
}

// A model of hundreds of megabytes on a slow link: the user may stop it, and nothing of it stays.
TEST_F(ModelDownload, ACancelledDownloadEndsAtOnceAndRemovesItsPartWhileAnotherGoesOn) {
    auto g = guard("stall");
    // cancel() answers whether there was a download to end, so with nothing running it says false.
    EXPECT_FALSE(g->cancel(kTiny)) << "nothing runs yet";
    std::promise<void> first_piece;
    std::once_flag once;
    auto running = std::async(std::launch::async, [&] {
        try {
            models::download_whisper_model(*g, folders_, kTiny, [&](const models::DownloadProgress&) {
                std::call_once(once, [&] { first_piece.set_value(); });
            });
        } catch (const std::exception& e) {
            return std::string(e.what());
        }
        return std::string("<downloaded>");
    });
    ASSERT_EQ(first_piece.get_future().wait_for(60s), std::future_status::ready);
    std::promise<void> other_piece;
    std::once_flag other_once;
    // A second model under the same guard, to show that cancel() picks by name and does not end
    // whatever runs.
    auto other = std::async(std::launch::async, [&] {
        try {
            models::download_whisper_model(*g, folders_, "ggml-base.en.bin",
                                           [&](const models::DownloadProgress&) {
                                               std::call_once(other_once, [&] { other_piece.set_value(); });
                                           });
        } catch (const std::exception& e) {
            return std::string(e.what());
        }
        return std::string("<downloaded>");
    });
    ASSERT_EQ(other_piece.get_future().wait_for(60s), std::future_status::ready);
    // Checked first, or the absence of the file after the cancel would prove nothing.
    ASSERT_TRUE(fs::exists(part()));
    EXPECT_TRUE(g->cancel(kTiny));
    ASSERT_EQ(running.wait_for(30s), std::future_status::ready);
    EXPECT_EQ(running.get(), "Download cancelled");
    // A cancel removes the ".part", while a transfer that stalls by itself keeps it.
    EXPECT_FALSE(fs::exists(part()));
    EXPECT_FALSE(fs::exists(target()));
    EXPECT_EQ(other.wait_for(0s), std::future_status::timeout) << "the other model's download goes on";
    EXPECT_TRUE(fs::exists(models() / "ggml-base.en.bin.part"));
    // stop() has no name to pick by: it ends what is left, with a text of its own, and that
    // ".part" goes too.
    g->stop();
    EXPECT_EQ(other.get(), "Download stopped");
    EXPECT_FALSE(fs::exists(models() / "ggml-base.en.bin.part"));
}

// Download pressed again (a double click, or ten calls) while one runs: each joins the running transfer, so
// one Cancel ends them all, and a finished download answers them all with its file; no second transfer.
TEST_F(ModelDownload, CallsForARunningModelJoinItAndOneCancelOrOneFileAnswersThemAll) {
    struct Case {
        std::string fault;
        bool cancel;
        std::string expected;  // what every call hears; empty: the model's path
    };
    // The stalled transfer would not finish in time by itself, so a cancel must end it; "crawl" is
    // slow enough to be joined and then completes.
    for (const Case& c : {Case{"stall", true, "Download cancelled"}, Case{"crawl", false, ""}}) {
        SCOPED_TRACE(c.fault);
        fs::remove_all(models());
        // A new repository starts its request count at zero, so the single request expected below
        // belongs to this case alone.
        repository_ = std::make_unique<Repository>(tiny_);
        auto g = guard(c.fault);
        std::promise<void> first_piece;
        std::once_flag once;
        auto running = std::async(std::launch::async, [&] {
            try {
                // With nothing running yet, this call does the transfer itself and returns the
                // path. "<joined>" would show that it had wrongly been taken for a second caller.
                return models::download_whisper_model_unless_running(
                           *g, folders_, kTiny,
                           [&](const models::DownloadProgress&) {
                               std::call_once(once, [&] { first_piece.set_value(); });
                           },
                           [](const models::DownloadOutcome&) {})
                    .value_or("<joined>")
                    .string();
            } catch (const std::exception& e) {
                return std::string(e.what());
            }
        });
        ASSERT_EQ(first_piece.get_future().wait_for(60s), std::future_status::ready);
        constexpr int kJoined = 10;
        // Sized once before the callbacks take references into it, as growing the vector later
        // would move the promises away from them.
        std::vector<std::promise<models::DownloadOutcome>> heard(kJoined);
        for (auto& promise : heard) {
            // Each joining call returns at once without a path; its answer comes through the
            // callback, as an outcome.
            EXPECT_FALSE(models::download_whisper_model_unless_running(
                *g, folders_, kTiny, {},
                [&promise](const models::DownloadOutcome& outcome) { promise.set_value(outcome); }));
        }
        if (c.cancel) {
            EXPECT_TRUE(g->cancel(kTiny));
        }
        // An empty text in the table stands for the model's path, which depends on the temporary
        // folder and is not known when the table is written.
        const std::string expected = c.expected.empty() ? target().string() : c.expected;
        ASSERT_EQ(running.wait_for(60s), std::future_status::ready);
        EXPECT_EQ(running.get(), expected);
        for (auto& promise : heard) {
            auto future = promise.get_future();
            // No waiting is allowed here: the callbacks must have run before the call that did the
            // transfer returned.
            ASSERT_EQ(future.wait_for(0s), std::future_status::ready) << "told when the running one ended";
            const models::DownloadOutcome outcome = future.get();
            // An outcome carries either a path or an error text, and both cases are compared with
            // the same expected string.
            EXPECT_EQ(outcome.path ? outcome.path->string() : outcome.error, expected);
        }
        // Eleven calls, one transfer.
        EXPECT_EQ(repository_->requests(), 1U);
        EXPECT_FALSE(fs::exists(part()));
        EXPECT_FALSE(g->cancel(kTiny)) << "nothing left running";
    }
}

TEST_F(ModelDownload, TheHostsEndStopsATransferAndAWaitingRequestAndRemovesThePart) {
    auto g = guard("stall");
    std::promise<void> first_piece;
    std::once_flag once;
    auto running = std::async(std::launch::async, [&] {
        Outcome out;
        try {
            models::download_whisper_model(*g, folders_, kTiny, [&](const models::DownloadProgress&) {
                std::call_once(once, [&] { first_piece.set_value(); });
            });
        } catch (const std::exception& e) {
            out.text = e.what();
        }
        return out;
    });
    ASSERT_EQ(first_piece.get_future().wait_for(60s), std::future_status::ready);
    // Nothing makes sure that this thread is already waiting when stop() comes. Whether it is
    // caught in the wait or arrives afterwards, it must end with the same text.
    auto waiting = std::async(std::launch::async, [&] { return download(*g, kTiny); });
    g->stop();
    // Takes a point in time, not a duration, and answers whether the guard's downloads had ended
    // by then.
    EXPECT_TRUE(g->wait_until_idle(std::chrono::steady_clock::now() + 30s));
    EXPECT_EQ(running.get().text, "Download stopped");
    EXPECT_EQ(waiting.get().text, "Download stopped");
    EXPECT_FALSE(fs::exists(part()));
    EXPECT_FALSE(fs::exists(target()));
}

// A child forked beside the repository's threads may not start its own under ThreadSanitizer.
#if defined(__SANITIZE_THREAD__)
constexpr bool kForkable = false;
#else
constexpr bool kForkable = true;
#endif

// Runs a download in a child process whose files may not grow past `limit` bytes (every write from there on
// fails, as on a full disk); answers its text.
std::string download_with_file_limit(const std::function<Outcome()>& download, rlim_t limit) {
    // The child's only way to answer, since its memory is a copy and a string set there would not
    // reach the parent.
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return "<no pipe>";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipe_fds[0]);
        ::signal(SIGXFSZ, SIG_IGN);
        // The cap binds the child alone. With SIGXFSZ ignored, a write past it fails with "File
        // too large", where the signal's default action would kill the process.
        const rlimit cap{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &cap);
        // The download, with its guard, is made here in the child; the repository answering it
        // runs in the parent.
        const std::string text = download().text;
        [[maybe_unused]] const ssize_t w = ::write(pipe_fds[1], text.data(), text.size());
        // Ends the child without destructors or exit handlers. Returning instead would let a
        // second copy of the test program carry on with the remaining tests.
        std::_Exit(0);
    }
    ::close(pipe_fds[1]);
    std::string text;
    char buffer[512];
    // read() gives 0 once no write end is open, which is why the parent closes its own before this
    // loop. A child that dies early leaves the text empty, and the caller's comparison fails.
    for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    ::close(pipe_fds[0]);
    // Collects the ended child so that it does not stay behind as a zombie.
    int status = 0;
    ::waitpid(pid, &status, 0);
    return text;
}

TEST_F(ModelDownload, AWriteFailingAtAnyPointNeverLeavesAPartialModel) {
    if (!kForkable) GTEST_SKIP() << "forks a child, which ThreadSanitizer does not follow here";
    std::string spoilt = tiny_;
    spoilt.back() ^= 1;
    // Each piece boundary and the bytes around it, from nothing written to the whole file.
    std::vector<rlim_t> limits{0, 1};
    // Steps of 262144 bytes: the loop adds 262143 to 262145 and 524287 to 524289, then stops
    // because 786432 is past the model's size. With the two limits at each end, that makes ten
    // limits.
    for (rlim_t at = 256 * 1024; at < kTinySize; at += 256 * 1024) {
        limits.insert(limits.end(), {at - 1, at, at + 1});
    }
    limits.insert(limits.end(), {kTinySize - 1, kTinySize});
    for (const bool old_copy : {false, true}) {
        for (const rlim_t limit : limits) {
            SCOPED_TRACE(std::to_string(limit) + (old_copy ? " over a damaged copy" : ""));
            fs::remove_all(models());
            // The old copy has the right size but a wrong digest, so the download goes ahead
            // instead of answering with the file in place.
            if (old_copy) {
                fs::create_directories(models());
                std::ofstream(target(), std::ios::binary) << spoilt;
            }
            const std::string text = download_with_file_limit([&] { return download("good"); }, limit);
            // A cap equal to the size still lets the last byte through, so this is the one limit
            // at which the download succeeds.
            if (limit >= kTinySize) {
                EXPECT_EQ(text, target().string());
                EXPECT_EQ(read_file(target()), tiny_);
                continue;
            }
            EXPECT_EQ(text, "Write error: File too large");
            // The old copy as it was, or none: never a part of the new one under the model's name.
            if (old_copy) {
                EXPECT_EQ(read_file(target()), spoilt);
            } else {
                EXPECT_FALSE(fs::exists(target()));
            }
            // The file is filled right up to the cap: 262145 leaves the first piece and one byte
            // of the next, and 0 leaves an empty file.
            EXPECT_EQ(fs::file_size(part()), limit);
        }
    }
    // The next try starts afresh from the ".part" left.
    const Outcome again = download("good");
    EXPECT_TRUE(again.ok) << again.text;
    EXPECT_EQ(read_file(target()), tiny_);
    EXPECT_FALSE(fs::exists(part()));
}

TEST_F(ModelDownload, AProcessKilledMidTransferLeavesTheOldModelOrNone) {
    if (!kForkable) GTEST_SKIP() << "forks a child, which ThreadSanitizer does not follow here";
    std::string spoilt = tiny_;
    spoilt.back() ^= 1;
    for (const bool old_copy : {false, true}) {
        SCOPED_TRACE(old_copy ? "over a damaged copy" : "first download");
        fs::remove_all(models());
        if (old_copy) {
            fs::create_directories(models());
            std::ofstream(target(), std::ios::binary) << spoilt;
        }
        // A slow transfer leaves plenty of time between the first piece and the end for the kill
        // to land in the middle.
        auto g = guard("crawl");
        // Here the pipe carries a signal, not a text: one byte when the first progress is
        // reported.
        int pipe_fds[2];
        ASSERT_EQ(::pipe(pipe_fds), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(pipe_fds[0]);
            std::once_flag once;
            try {
                models::download_whisper_model(*g, folders_, kTiny, [&](const models::DownloadProgress&) {
                    std::call_once(once,
                                   [&] { [[maybe_unused]] const ssize_t w = ::write(pipe_fds[1], "x", 1); });
                });
            } catch (const std::exception&) {
            }
            // Reached only if the download ends before the kill; the parent then sees a normal
            // exit and the WIFSIGNALED check fails.
            std::_Exit(0);
        }
        ::close(pipe_fds[1]);
        // Blocks until the byte arrives. If the child ended without sending it, read() gives 0 and
        // the test stops there.
        char c = 0;
        // The first piece is on disk; the transfer goes on for seconds.
        ASSERT_EQ(::read(pipe_fds[0], &c, 1), 1);
        ::close(pipe_fds[0]);
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        // Shows that the child died from the signal, so the sizes below were taken from an
        // interrupted transfer.
        EXPECT_TRUE(WIFSIGNALED(status));
        // SIGKILL cannot be caught, so no cleanup ran and the unfinished ".part" stays, unlike
        // after a cancel or stop().
        EXPECT_GT(fs::file_size(part()), 0U);
        EXPECT_LT(fs::file_size(part()), kTinySize);
        if (old_copy) {
            EXPECT_EQ(read_file(target()), spoilt);
        } else {
            EXPECT_FALSE(fs::exists(target()));
        }
        // A new guard in the parent must cope with what the dead process left on disk, and with
        // the damaged copy in the second round.
        const Outcome again = download("good");
        EXPECT_TRUE(again.ok) << again.text;
        EXPECT_EQ(read_file(target()), tiny_);
        EXPECT_FALSE(fs::exists(part()));
    }
}

}  // namespace

namespace {

TEST(ModelRepository, ThePublicOneIsPinnedAndATestOneIsHttpsOrLoopback) {
    // Without arguments the repository is the public one with its built-in catalogue.
    const models::ModelRepository standard;
    ASSERT_EQ(standard.catalogue().size(), 3U);
    // The address names a fixed revision instead of a branch, so later uploads to the repository
    // do not change what is fetched.
    EXPECT_EQ(standard.download_url(standard.find("ggml-base.en.bin")),
              "https://huggingface.co/ggerganov/whisper.cpp/resolve/5359861c739e955e79d9a303bcbc70fb988958b1/"
              "ggml-base.en.bin");
    EXPECT_FALSE(standard.plain_http_allowed());

    // Boils the constructor's decision down to one word: refused with an exception, or accepted
    // with or without plain HTTP.
    const auto make = [](const std::string& base) {
        try {
            return models::ModelRepository(base, kRevision, test_catalogue()).plain_http_allowed() ? "http"
                                                                                                   : "https";
        } catch (const std::exception&) {
            return "refused";
        }
    };
    EXPECT_STREQ(make("https://models.example/owner/"), "https");
    // Plain HTTP is accepted only where the traffic stays on this machine.
    EXPECT_STREQ(make("http://127.0.0.1:8080/x/"), "http");
    EXPECT_STREQ(make("http://localhost/"), "http");
    // This host merely begins with the loopback address, so the check has to look at the whole
    // host name and not at a prefix.
    EXPECT_STREQ(make("http://127.0.0.1.example/"), "refused");
    EXPECT_STREQ(make("http://models.example/"), "refused");
    EXPECT_STREQ(make("file:///tmp/"), "refused");
    // The address is https, so the refusal comes from the entry: "ABC" is not the 64 hex digits of
    // a SHA-256.
    EXPECT_THROW(models::ModelRepository("https://a/", kRevision, {{"ggml-x.bin", "ABC", 1}}),
                 std::runtime_error);
}

}  // namespace
