/*
 * Sends invocations through a headless host into the command router and compares the answer that
 * comes back through the resolver. Most tests route over a small table of test handlers, which
 * echo their arguments, return a constant or block until released; one test pins the names and
 * modes of the production table instead. Handlers share process-wide state, a run counter and a
 * download gate, because the table holds plain functions that cannot capture a fixture.
 */
#include "main/router.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>

#include "versari/fw/args.h"
#include "versari/fw/host.h"

namespace fw = versari::fw;
using versari::host::CommandRow;
using versari::host::Mode;
using namespace std::chrono_literals;

namespace {

// Atomic because the handler may run on a runtime thread while the test thread resets and reads
// the count.
std::atomic<int> export_runs{0};
// The gate that download_whisper_model waits behind. A promise can be set just once per process,
// so a single test may open it; from then on a download passes straight through.
std::promise<void> release_download;
std::shared_future<void> download_released = release_download.get_future().share();

// The order of the four reads is what the argument test checks: a failing read leaves the body at
// once, so the error names the first bad key and the counter stays as it was. A null and an absent
// optional both come back as null in the answer.
fw::Task<fw::Json> export_text_file(const fw::Invocation& inv) {
    fw::Json seen;
    seen["suggestedName"] = fw::args::read_string(inv, "suggestedName");
    seen["contents"] = fw::args::read_string(inv, "contents");
    auto name = fw::args::read_optional_string(inv, "filterName");
    auto extensions = fw::args::read_optional_strings(inv, "filterExtensions");
    seen["filterName"] = name ? fw::Json(*name) : fw::Json();
    seen["filterExtensions"] = extensions ? fw::Json(*extensions) : fw::Json();
    ++export_runs;
    co_return seen;
}

fw::Task<fw::Json> pick_folder(const fw::Invocation&) { co_return fw::Json("/home/u/Songs"); }

fw::Json client_platform(const fw::Invocation&) { return "linux-x86_64"; }

fw::Task<fw::Json> download_whisper_model(const fw::Invocation& inv) {
    // Read into a local before the first suspension, so a bad argument is refused without waiting,
    // and the name lives in the coroutine frame until the answer is built.
    std::string name = fw::args::read_string(inv, "modelName");
    // The wait blocks its thread, so it goes to the blocking pool; done here, it would hold up a
    // thread that the overlapping commands may need.
    co_await inv.handle.runtime().blocking().spawn([] { download_released.wait(); });
    co_return fw::Json("/models/" + name);
}

// The production names with test handlers on some rows; the others stay unbound.
const std::array<CommandRow, 5> test_table{{
    {.name = "export_text_file", .mode = Mode::Task, .task = export_text_file},
    {.name = "pick_folder", .mode = Mode::Task, .task = pick_folder},
    {.name = "client_platform", .mode = Mode::Sync, .sync = client_platform},
    {.name = "download_whisper_model", .mode = Mode::Task, .task = download_whisper_model},
    {.name = "whisper_start", .mode = Mode::Task},
}};

// What a caller receives: resolved or rejected, with the value or the error text. Equality
// compares both, so a rejection never passes for a resolution that carries the same text.
struct Answer {
    bool ok;
    fw::Json value;
    bool operator==(const Answer&) const = default;
};

// Lets a failed comparison print the answer as readable JSON instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Answer& a) {
    return os << (a.ok ? "resolve " : "reject ") << a.value.dump();
}

class Router : public ::testing::Test {
  protected:
    void SetUp() override {
        fw::HostBuilder builder;
        // The handler routes over test_table rather than the production table, so no dialog,
        // download or other real command runs.
        builder.invoke_handler([](fw::Invocation& inv) { return versari::host::route(test_table, inv); });
        fw::AppConfig config;
        config.identifier = "com.versari.test";
        host_ = builder.build_headless(std::move(config));
    }

    // Dispatches one command and returns at once. The resolver shares ownership of the promise
    // because a task may answer after this method has returned. A second answer to the same
    // invocation would make set_value throw.
    std::future<Answer> invoke(const std::string& command, std::variant<fw::Json, fw::Bytes> payload) {
        auto promise = std::make_shared<std::promise<Answer>>();
        auto future = promise->get_future();
        fw::Invocation inv;
        inv.command = command;
        inv.payload = std::move(payload);
        inv.caller = {"main", "main", "versari://localhost/index.html", true};
        inv.resolver = fw::Resolver(command, [promise](bool ok, fw::Json v) { promise->set_value({ok, v}); });
        host_->dispatch(std::move(inv));
        return future;
    }

    // Waits for the answer, but at most 30 s. A command that never answers becomes a rejection
    // with a text no test expects, so the comparison fails instead of hanging.
    Answer call(const std::string& command, std::variant<fw::Json, fw::Bytes> payload = fw::Json::object()) {
        auto future = invoke(command, std::move(payload));
        if (future.wait_for(30s) != std::future_status::ready) return {false, "<no answer>"};
        return future.get();
    }

    std::unique_ptr<fw::Host> host_;
};

// The smallest accepted argument set for export_text_file: the two required keys without the
// optional ones. The cases below change one or two keys at a time.
const fw::Json kExport = {{"suggestedName", "song.txt"}, {"contents", "la la"}};

// Takes the base by value, so the shared constants stay unchanged and calls can be nested.
fw::Json with(fw::Json base, const std::string& key, fw::Json value) {
    base[key] = std::move(value);
    return base;
}

fw::Json without(fw::Json base, const std::string& key) {
    base.erase(key);
    return base;
}

}  // namespace

TEST(CommandTable, HoldsTheNineteenCommandsAndTheirModes) {
    const std::vector<std::string_view> names{
        "export_text_file",       "pick_folder",          "open_log_folder",
        "get_hardware_info",      "list_audio_devices",   "client_platform",
        "whisper_initialize",     "whisper_start",        "whisper_stop",
        "whisper_dispose",        "whisper_status",       "save_audio_temp",
        "save_audio_begin",       "save_audio_append",    "save_audio_discard",
        "transcribe_audio_local", "get_available_models", "download_whisper_model",
        "cancel_model_download"};
    // Must stop the test on a mismatch, since the loop indexes the production table by the length
    // of this list.
    ASSERT_EQ(versari::host::command_table.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        const auto& row = versari::host::command_table[i];
        EXPECT_EQ(row.name, names[i]);
        bool sync = row.name == "client_platform" || row.name == "open_log_folder";
        EXPECT_EQ(row.mode, sync ? Mode::Sync : Mode::Task) << row.name;
        // Pins the range of name lengths: pick_folder has 11 characters, download_whisper_model
        // and transcribe_audio_local have 22. A new name outside that range fails here.
        EXPECT_GE(row.name.size(), 11u);
        EXPECT_LE(row.name.size(), 22u);
    }
}

TEST_F(Router, NamesAreMatchedWholeAndCaseSensitively) {
    struct Case {
        std::string name;
        Answer answer;
    };
    // The error repeats the name exactly as sent, so a trailing space gives two spaces before "not
    // found". The names of 10 and 23 characters fall just outside the lengths of the production
    // names, and a row without a handler answers like an unknown name.
    for (const auto& c : std::vector<Case>{
             {"client_platform", {true, "linux-x86_64"}},
             {"pick_folder", {true, "/home/u/Songs"}},
             {"Export_text_file", {false, "Command Export_text_file not found"}},
             {"client_platform ", {false, "Command client_platform  not found"}},
             {" client_platform", {false, "Command  client_platform not found"}},
             {"CLIENT_PLATFORM", {false, "Command CLIENT_PLATFORM not found"}},
             {"pick_folde", {false, "Command pick_folde not found"}},  // 10 characters
             {"transcribe_audio_locals", {false, "Command transcribe_audio_locals not found"}},  // 23
             {"", {false, "Command  not found"}},
             {"whisper_start", {false, "Command whisper_start not found"}},  // a row without a handler
         }) {
        EXPECT_EQ(call(c.name), c.answer) << "'" << c.name << "'";
    }
}

TEST_F(Router, ArgumentsAreReadInOrderWithTheFrameworksTexts) {
    auto prefix = [&](const std::string& key) {
        return "invalid args `" + key + "` for command `export_text_file`: ";
    };
    struct Case {
        std::string what;
        std::variant<fw::Json, fw::Bytes> args;
        Answer answer;
    };
    const fw::Json accepted = {{"suggestedName", "song.txt"},
                               {"contents", "la la"},
                               {"filterName", nullptr},
                               {"filterExtensions", nullptr}};
    // The counter outlives a test, so it is reset before the calls are counted.
    export_runs = 0;
    int expected_runs = 0;
    // Three of the ten cases are accepted, so the body must finish three times. In "first failure
    // stops" the name is mistyped and contents is missing, yet the error speaks of suggestedName
    // alone. An array payload is reported as a missing key, while bytes get a text of their own.
    for (const auto& c : std::vector<Case>{
             {"missing contents",
              without(kExport, "contents"),
              {false, prefix("contents") + "command export_text_file missing required key contents"}},
             {"mistyped name",
              with(kExport, "suggestedName", 5),
              {false, prefix("suggestedName") + "invalid type: integer `5`, expected a string"}},
             {"null optionals",
              with(with(kExport, "filterName", nullptr), "filterExtensions", nullptr),
              {true, accepted}},
             {"absent optionals and extra keys", with(kExport, "somethingElse", {1, 2}), {true, accepted}},
             {"filter given",
              with(with(kExport, "filterName", "Text"), "filterExtensions", {"txt", "md"}),
              {true, with(with(accepted, "filterName", "Text"), "filterExtensions", {"txt", "md"})}},
             {"extension not a string",
              with(kExport, "filterExtensions", {"txt", 3}),
              {false, prefix("filterExtensions") + "invalid type: integer `3`, expected a string"}},
             {"optional mistyped",
              with(kExport, "filterName", false),
              {false, prefix("filterName") + "invalid type: boolean `false`, expected a string"}},
             {"first failure stops",
              fw::Json{{"suggestedName", 1}},
              {false, prefix("suggestedName") + "invalid type: integer `1`, expected a string"}},
             {"bytes payload",
              fw::Bytes{1, 2, 3},
              {false, prefix("suggestedName") +
                          "command export_text_file expected a value for key suggestedName but the IPC call "
                          "used a bytes payload"}},
             {"not an object",
              fw::Json::array({"song.txt", "la la"}),
              {false,
               prefix("suggestedName") + "command export_text_file missing required key suggestedName"}},
         }) {
        Answer got = call("export_text_file", c.args);
        EXPECT_EQ(got, c.answer) << c.what;
        if (c.answer.ok) ++expected_runs;
    }
    // The command body ran only for the accepted calls.
    EXPECT_EQ(export_runs.load(), expected_runs);
}

TEST_F(Router, CommandWithoutArgumentsIgnoresWhateverIsSent) {
    // The handler reads no key, so neither a mistyped object nor a bytes payload has anything to
    // fail on.
    EXPECT_EQ(call("pick_folder", fw::Json{{"title", 5}, {"x", nullptr}}), (Answer{true, "/home/u/Songs"}));
    EXPECT_EQ(call("pick_folder", fw::Bytes{9}), (Answer{true, "/home/u/Songs"}));
}

TEST_F(Router, OverlappingTasksEachGetTheirOwnAnswerAndSyncAnswersDuringALongTask) {
    auto slow = invoke("download_whisper_model", fw::Json{{"modelName", "tiny.en"}});
    std::vector<std::future<Answer>> picks;
    for (int i = 0; i < 8; ++i) picks.push_back(invoke("pick_folder", fw::Json::object()));
    EXPECT_EQ(call("client_platform"), (Answer{true, "linux-x86_64"}));
    for (auto& p : picks) {
        ASSERT_EQ(p.wait_for(30s), std::future_status::ready);
        EXPECT_EQ(p.get(), (Answer{true, "/home/u/Songs"}));
    }
    // The download is still pending although nine later commands have been answered, which shows
    // that none of them queued behind it. Opening the gate earlier would make this check
    // meaningless.
    EXPECT_EQ(slow.wait_for(0s), std::future_status::timeout);
    release_download.set_value();
    ASSERT_EQ(slow.wait_for(30s), std::future_status::ready);
    EXPECT_EQ(slow.get(), (Answer{true, "/models/tiny.en"}));
}
