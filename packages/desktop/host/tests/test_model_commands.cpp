/*
 * Checks the model listing and download commands as a page would meet them: by name, with JSON
 * arguments, and by the JSON or error text that comes back. SetUp points the data folder at a
 * fresh temporary one and builds the host; call() then turns the router's callback answer into a
 * plain return value. The tests change files under that folder between calls and look at how the
 * next answer differs. No model is downloaded here: the download command is only tried with input
 * it refuses.
 */
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>

#include <gtest/gtest.h>

#include "main/router.h"
#include "models/download_guard.h"
#include "versari/fw/host.h"

namespace {

namespace fs = std::filesystem;
namespace fw = versari::fw;
using namespace std::chrono_literals;

// The listing through the real router, on a headless host whose data folder is a temporary one.
class ModelCommands : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test processes that run side by side in separate folders; the
        // removal clears what an earlier process with the same id may have left.
        root_ = fs::temp_directory_path() / ("versari-model-commands-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_);
        ::setenv("XDG_DATA_HOME", root_.c_str(), 1);
        // Built only after XDG_DATA_HOME is set, so the host finds the temporary folder whenever
        // it looks the variable up.
        fw::HostBuilder builder;
        builder.manage<versari::models::DownloadGuard>().invoke_handler(versari::host::invoke_handler);
        fw::AppConfig config;
        // The identifier names the folder under root_ in which the tests expect "models".
        config.identifier = "com.versari.desktop";
        host_ = builder.build_headless(std::move(config));
    }
    void TearDown() override {
        // The host ends before its data folder is deleted under it.
        host_.reset();
        fs::remove_all(root_);
    }

    // Waits for the resolver's answer and returns its success flag with its value or error text.
    // The promise is shared with the callback, so an answer that comes after the 30 seconds still
    // finds it alive.
    std::pair<bool, fw::Json> call(const std::string& command, fw::Json args = fw::Json::object()) {
        auto promise = std::make_shared<std::promise<std::pair<bool, fw::Json>>>();
        auto future = promise->get_future();
        fw::Invocation inv;
        inv.command = command;
        inv.payload = std::move(args);
        inv.caller = {"main", "main", "versari://localhost/index.html", true};
        inv.resolver = fw::Resolver(command, [promise](bool ok, fw::Json v) { promise->set_value({ok, v}); });
        host_->dispatch(std::move(inv));
        if (future.wait_for(30s) != std::future_status::ready) return {false, "<no answer>"};
        return future.get();
    }

    fs::path root_;
    std::unique_ptr<fw::Host> host_;
};

TEST_F(ModelCommands, ListsTheModelFolderCreatingItFirst) {
    const fs::path models = root_ / "com.versari.desktop" / "models";
    EXPECT_EQ(call("get_available_models"), std::make_pair(true, fw::Json::array()));
    EXPECT_TRUE(fs::is_directory(models));

    // "weights" is 7 bytes long, hence the size_bytes of 7 below.
    std::ofstream(models / "ggml-medium.bin") << "weights";
    const fw::Json expected = fw::Json::parse(R"([{"name":"ggml-medium.bin","size_bytes":7,"path":")" +
                                              (models / "ggml-medium.bin").string() + "\"}]");
    EXPECT_EQ(call("get_available_models"), std::make_pair(true, expected));

    // A plain file now has the name of the data folder, so no "models" can be created under it.
    fs::remove_all(root_ / "com.versari.desktop");
    std::ofstream(root_ / "com.versari.desktop") << "in the way";
    const auto [ok, text] = call("get_available_models");
    EXPECT_FALSE(ok);
    // rfind with position 0 can match only at the start, so this compares the prefix and leaves
    // the system's own wording open.
    EXPECT_EQ(text.get<std::string>().rfind("Could not create models dir: ", 0), 0U) << text;
}

// The zeros of a cut-short copy, padded to the catalogue's size: listed, but as damaged, so that the page
// offers its download again instead of "Downloaded".
TEST_F(ModelCommands, AFileOfTheRightSizeButOtherBytesIsListedAsDamaged) {
    // The first listing creates the folder that the file below is written into.
    ASSERT_TRUE(call("get_available_models").first);
    const fs::path file = root_ / "com.versari.desktop" / "models" / "ggml-tiny.en.bin";
    std::ofstream(file, std::ios::binary).close();
    // Growing an empty file fills it with zeros, so the size fits and only the digest can tell the
    // difference.
    fs::resize_file(file, 77'704'715);
    const auto [ok, list] = call("get_available_models");
    ASSERT_TRUE(ok) << list;
    ASSERT_EQ(list.size(), 1U) << list;
    EXPECT_EQ(list[0]["name"], "ggml-tiny.en.bin");
    EXPECT_EQ(list[0]["damaged"], "ggml-tiny.en.bin does not match its published SHA-256");
}

// The download through the router: its argument, and a name outside the catalogue before any folder exists.
TEST_F(ModelCommands, DownloadChecksItsArgumentAndTheName) {
    EXPECT_EQ(
        call("download_whisper_model"),
        std::make_pair(false, fw::Json("invalid args `modelName` for command `download_whisper_model`: "
                                       "command download_whisper_model missing required key modelName")));
    EXPECT_EQ(
        call("download_whisper_model", {{"modelName", "ggml-silero-v5.1.2.bin"}}),
        std::make_pair(false, fw::Json("'ggml-silero-v5.1.2.bin' is not a model this app can download")));
    EXPECT_FALSE(fs::exists(root_ / "com.versari.desktop" / "models"));
}

}  // namespace
