// The two clip commands through the real router on a headless host: private clip files, the checks before
// any audio is read, and the real whisper.cpp on the fixtures.
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include "fixtures.h"
#include "main/router.h"
#include "scratch_folder.h"
#include "transcription/clip_store.h"
#include "versari/fw/host.h"

namespace {

namespace fs = std::filesystem;
namespace fw = versari::fw;
using namespace std::chrono_literals;
using versari::testing::ScratchFolder;
using versari::transcription::ClipStore;

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Without the cast a byte such as 0xFF would become -1 on platforms where char is signed, and the
// command expects values from 0 to 255.
fw::Json byte_array(const std::string& bytes) {
    fw::Json array = fw::Json::array();
    for (const char c : bytes) array.push_back(static_cast<unsigned char>(c));
    return array;
}

class ClipCommands : public ::testing::Test {
  protected:
    void SetUp() override {
        ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
        fs::create_directories(clips_dir_);
        // Owner access alone, matching the private clip files that the tests expect in this
        // folder.
        fs::permissions(clips_dir_, fs::perms::owner_all);
        fw::HostBuilder builder;
        // The folder is captured by value, so the store's callback does not refer back to the
        // fixture.
        builder.manage<ClipStore>([dir = clips_dir_] { return dir; })
            .invoke_handler(versari::host::invoke_handler);
        fw::AppConfig config;
        config.identifier = "com.versari.desktop";
        host_ = builder.build_headless(std::move(config));
    }
    // The host goes first, while the folder with its clips and models still exists; root_ is
    // removed later with the fixture.
    void TearDown() override { host_.reset(); }

    // Sends one command through the host's dispatch and blocks until its resolver is called. The
    // pair holds success and either the answer or the error text.
    std::pair<bool, fw::Json> call(const std::string& command, fw::Json args) {
        // Shared with the resolver, so an answer that comes after the wait below has given up
        // still finds a live promise.
        auto promise = std::make_shared<std::promise<std::pair<bool, fw::Json>>>();
        auto future = promise->get_future();
        fw::Invocation inv;
        inv.command = command;
        inv.payload = std::move(args);
        inv.caller = {"main", "main", "versari://localhost/index.html", true};
        inv.resolver = fw::Resolver(command, [promise](bool ok, fw::Json v) { promise->set_value({ok, v}); });
        host_->dispatch(std::move(inv));
        // Only a hang: the untrained test model decodes every window at each fallback temperature, which
        // takes minutes on a loaded machine.
        if (future.wait_for(600s) != std::future_status::ready) return {false, "<no answer>"};
        return future.get();
    }

    // Saves a clip in one message and returns its path. A failure is recorded but does not end the
    // test, and the path is then empty.
    std::string save(const std::string& bytes) {
        const auto [ok, path] = call("save_audio_temp", {{"audioBytes", byte_array(bytes)}});
        EXPECT_TRUE(ok) << path;
        return ok ? path.get<std::string>() : std::string();
    }

    // Data home, then the application identifier, then "models": the middle part must equal
    // config.identifier in SetUp.
    fs::path models() const { return root_ / "data" / "com.versari.desktop" / "models"; }
    // The file gets the name given here, whatever it contains, so a test can put any fixture in
    // the place of a model.
    void install(const std::string& name, const fs::path& from) {
        fs::create_directories(models());
        fs::copy_file(from, models() / name, fs::copy_options::overwrite_existing);
    }
    // Arguments that pass the setting checks: no language, and a prompt of blanks alone. Tests
    // override single keys to reach a certain error.
    fw::Json transcribe(const std::string& path, const std::string& model = "ggml-tiny.en.bin") {
        return {{"audioPath", path}, {"modelName", model}, {"language", nullptr}, {"initialPrompt", "   "}};
    }

    // Must be declared before clips_dir_, whose initialiser uses it.
    ScratchFolder root_;
    fs::path clips_dir_ = root_ / "private";
    std::unique_ptr<fw::Host> host_;
};

TEST_F(ClipCommands, AClipIsAPrivateFileWithExactlyTheBytesNeverOverAnotherFile) {
    // The explicit length keeps the bytes from the NUL onwards, which a plain C string would cut
    // off.
    const std::string bytes("RIFF\0\x01\xff", 7);
    const fs::path path = save(bytes);
    EXPECT_EQ(path.parent_path(), clips_dir_);
    EXPECT_TRUE(path.filename().string().starts_with("whisper-"));
    EXPECT_EQ(read_file(path), bytes);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The mask leaves the permission bits: read and write for the owner, nothing for group and
    // others.
    EXPECT_EQ(info.st_mode & 0777, 0600U);
    EXPECT_NE(save(bytes), path.string()) << "a second clip has a name of its own";

    // 256 is one more than a byte can hold. The value must be refused, not wrapped to 0, and the
    // message names it.
    EXPECT_EQ(
        call("save_audio_temp", {{"audioBytes", fw::Json::array({1, 256})}}),
        std::make_pair(false, fw::Json("invalid args `audioBytes` for command `save_audio_temp`: invalid "
                                       "value: integer `256`, expected u8")));
}

// A clip too long for one message comes in Base64 slices: the page's road for minutes of audio.
TEST_F(ClipCommands, SlicesOfAClipMakeTheSameFileAndABadSliceLeavesNoFile) {
    // Announces the full size and returns the id under which the slices are sent.
    const auto begin = [&](std::size_t total) {
        const auto [ok, id] = call("save_audio_begin", {{"totalBytes", total}});
        EXPECT_TRUE(ok) << id;
        return ok ? id.get<std::string>() : std::string();
    };
    // Offset and bytes are passed as raw JSON so that the rows below can send values of the wrong
    // kind.
    const auto slice = [&](const std::string& id, fw::Json offset, fw::Json bytes) {
        return call("save_audio_append",
                    {{"clipId", id}, {"offset", std::move(offset)}, {"audioBytes", std::move(bytes)}});
    };
    const std::string id = begin(7);
    // Four of the seven announced bytes: the clip is incomplete, so the answer is null.
    EXPECT_EQ(slice(id, 0, "UklGRg=="), std::make_pair(true, fw::Json(nullptr)));  // "RIFF"
    // Three more bytes from offset 4 reach the announced seven, and this answer is the path of the
    // finished file.
    const auto [ok, path] = slice(id, 4, "AAH/");                                  // 0, 1, 255
    ASSERT_TRUE(ok) << path;
    EXPECT_EQ(fs::path(path.get<std::string>()).parent_path(), clips_dir_);
    EXPECT_EQ(read_file(path.get<std::string>()), std::string("RIFF\0\x01\xff", 7));

    const std::string gone =
        "' is being saved (it failed, was finished, or waited too long for its next slice)";
    struct Row {
        const char* what;
        fw::Json offset;
        fw::Json bytes;
        std::string text;
    };
    // Each row starts a clip, sends one good slice of two bytes and then the bad one. In the last
    // row 6 + 4 = 10 is beyond the 7 bytes announced.
    for (const Row& row : std::vector<Row>{
             {"cut inside its Base64", 0, "UklGR",
              "Clip save failed: invalid args `audioBytes` for command `save_audio_append`: invalid value: a "
              "string that is not Base64, expected a sequence or Base64 text"},
             {"no bytes", 0, nullptr,
              "Clip save failed: invalid args `audioBytes` for command `save_audio_append`: invalid type: "
              "null, expected a sequence or Base64 text"},
             {"a negative offset", -1, "UklGRg==",
              "Clip save failed: invalid args `offset` for command `save_audio_append`: invalid value: "
              "integer `-1`, expected u64"},
             {"past the end", 6,
              "UklGRg==", "Clip save failed: a slice of 4 bytes at byte 6 runs past the clip's 7 bytes"},
         }) {
        SCOPED_TRACE(row.what);
        const std::string cut = begin(7);
        ASSERT_EQ(slice(cut, 0, "AAA="), std::make_pair(true, fw::Json(nullptr)));
        EXPECT_EQ(slice(cut, row.offset, row.bytes), std::make_pair(false, fw::Json(row.text)));
        // A bad slice ends the whole clip: its id is unknown from then on, so the page has to
        // begin again and cannot resend the slice.
        EXPECT_EQ(slice(cut, 3, "AAAA"),
                  std::make_pair(false, fw::Json("Clip save failed: no clip '" + cut + gone)));
        // Only the clip finished at the start may be left; the two bytes already taken for this
        // row must not remain as a file.
        std::vector<fs::path> left;
        for (const auto& entry : fs::directory_iterator(clips_dir_)) left.push_back(entry.path());
        EXPECT_EQ(left, std::vector<fs::path>{fs::path(path.get<std::string>())});
    }
    // One byte above the limit is refused at the beginning, before any slice is sent.
    EXPECT_EQ(call("save_audio_begin", {{"totalBytes", 230'400'045}}),
              std::make_pair(false, fw::Json("Clip too large: 230400045 bytes (at most 230400044)")));
    EXPECT_EQ(
        call("save_audio_begin", {{"totalBytes", "7"}}),
        std::make_pair(false, fw::Json("invalid args `totalBytes` for command `save_audio_begin`: invalid "
                                       "type: string \"7\", expected u64")));
    const std::string dropped = begin(7);
    EXPECT_EQ(call("save_audio_discard", {{"clipId", dropped}}), std::make_pair(true, fw::Json(nullptr)));
    // A discarded id answers just like one that failed or was finished.
    EXPECT_EQ(slice(dropped, 0, "AAA="),
              std::make_pair(false, fw::Json("Clip save failed: no clip '" + dropped + gone)));
    // The page's id is shown whole up to its NUL and beyond, and never at length.
    EXPECT_EQ(slice(std::string("a\0b", 3) + std::string(300, 'c'), 0, "AAA="),
              std::make_pair(false, fw::Json("Clip save failed: no clip 'a\\0b" + std::string(197, 'c') +
                                             "… (303 bytes)" + gone)));
    // None of the refused, discarded or unknown clips has added a file.
    EXPECT_EQ(std::distance(fs::directory_iterator(clips_dir_), fs::directory_iterator()), 1);
}

TEST_F(ClipCommands, TheChecksComeBeforeAnyAudioIsReadAndOnlyIssuedClipsAreTouched) {
    VERSARI_REQUIRE_FIXTURE(silero, "models/ggml-silero-v5.1.2.bin");
    const fs::path own = root_ / "mine.wav";
    std::ofstream(own) << "not a clip";
    // Neither the model nor the clip exists, and the answer is about the model, so that check
    // comes first.
    EXPECT_EQ(call("transcribe_audio_local", transcribe("/no/such/clip.wav", "ggml-small.en.bin")),
              std::make_pair(false,
                             fw::Json("Model 'ggml-small.en.bin' not downloaded — use download_whisper_model "
                                      "first")));
    // A name with a path in it is refused as a name, with a different text from that of a model
    // that is merely absent.
    EXPECT_EQ(call("transcribe_audio_local", transcribe(own.string(), "../x.bin")),
              std::make_pair(false, fw::Json("'../x.bin' is not a model file name")));
    // A link leading out of the model folder is no downloaded model, as on the live road.
    install("ggml-tiny.en.bin", silero);
    // The link points to a real model file, so it is the place of the target that makes the check
    // fail and not a dangling link.
    fs::copy_file(silero, root_ / "outside.bin");
    fs::create_symlink(root_ / "outside.bin", models() / "ggml-base.en.bin");
    EXPECT_EQ(
        call("transcribe_audio_local", transcribe(own.string(), "ggml-base.en.bin")),
        std::make_pair(false, fw::Json("Model 'ggml-base.en.bin' not downloaded — use download_whisper_model "
                                       "first")));
    // Now the model is found, and the request gets as far as the clip. The file exists but the
    // store did not issue its path, so it is neither read nor deleted.
    EXPECT_EQ(call("transcribe_audio_local", transcribe(own.string())),
              std::make_pair(
                  false, fw::Json("Audio decode: '" + own.string() + "' is not a clip saved by this app")));
    EXPECT_EQ(read_file(own), "not a clip");

    // The clip is issued by the store but does not begin with the RIFF tag, so it gets past the
    // ownership check and fails in the WAV parser.
    const std::string broken = save("RIFX....WAVE");
    EXPECT_EQ(call("transcribe_audio_local", transcribe(broken)),
              std::make_pair(false, fw::Json("Audio decode: Invalid WAV: not a RIFF/WAVE file")));
    EXPECT_FALSE(fs::exists(broken)) << "a clip goes when its run ends, as it failed too";
    // The first run used the path up: the same text is now refused as not issued, where before it
    // failed as bad audio.
    EXPECT_EQ(
        call("transcribe_audio_local", transcribe(broken)),
        std::make_pair(false, fw::Json("Audio decode: '" + broken + "' is not a clip saved by this app")));
}

TEST_F(ClipCommands, ThePromptAndLanguageHaveTheLiveReadersLimitsAndTextsBeforeAnythingElse) {
    const std::string clip = save("RIFX....WAVE");
    const std::string setting = "Invalid transcription setting: ";
    struct Row {
        const char* key;
        fw::Json value;
        std::string want;
    };
    // Each limit is passed by one byte, 1025 over 1024 and 33 over 32. The 10 MB prompt must be
    // answered with its size and not with its text. "xx" is short enough and fails because the
    // code is unknown.
    const Row rows[] = {
        {"initialPrompt", std::string(1025, 'a'),
         setting + "initialPrompt must be at most 1024 bytes (got 1025)"},
        {"initialPrompt", std::string(10 << 20, 'a'),
         setting + "initialPrompt must be at most 1024 bytes (got 10485760)"},
        {"language", std::string(33, 'e'), setting + "language must be at most 32 bytes (got 33)"},
        {"language", "xx",
         setting + "language must be \"auto\" or a language code the speech engine knows (got 'xx')"},
    };
    for (const Row& row : rows) {
        // No model is installed: the limits answer first.
        fw::Json args = transcribe(clip);
        // Replaces one valid argument, so the error can come from this key alone.
        args[row.key] = row.value;
        EXPECT_EQ(call("transcribe_audio_local", args), std::make_pair(false, fw::Json(row.want))) << row.key;
    }
    // At the limit the request goes on to its next check.
    fw::Json args = transcribe(clip);
    // Exactly 1024 bytes are still allowed. The error about the missing model shows that the
    // settings have passed.
    args["initialPrompt"] = std::string(1024, 'a');
    args["language"] = "en";
    EXPECT_EQ(
        call("transcribe_audio_local", args),
        std::make_pair(false, fw::Json("Model 'ggml-tiny.en.bin' not downloaded — use download_whisper_model "
                                       "first")));
}

TEST_F(ClipCommands, TheRealEngineOnSpeechAndOnSilenceAnswersAndDeletesTheClip) {
    VERSARI_REQUIRE_FIXTURE(model, "models/for-tests-ggml-tiny.en.bin");
    VERSARI_REQUIRE_FIXTURE(silero, "models/ggml-silero-v5.1.2.bin");
    VERSARI_REQUIRE_FIXTURE(speech, "audio/jfk.wav");
    install("ggml-tiny.en.bin", model);
    install("ggml-silero-v5.1.2.bin", silero);
    // The answer expected from every run that succeeds here, even on real speech, since the test
    // model is untrained. The test is about the path through the engine and the removal of the
    // clip, not about recognised words.
    const fw::Json empty = fw::Json::parse(R"({"text":"","segments":[]})");

    const std::string clip = save(read_file(speech));
    EXPECT_EQ(call("transcribe_audio_local", transcribe(clip)), std::make_pair(true, empty));
    EXPECT_FALSE(fs::exists(clip));

    // A second of zeros, 16-bit mono at 16 kHz.
    std::string silence(
        "RIFF\x24\x7d\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\x80\x3e\0\0\0\x7d\0\0\x02\0\x10\0data\0\x7d\0\0", 44);
    // 16,000 samples of two bytes are 32,000 bytes, the 0x7D00 in the header's data size. The RIFF
    // size before it is 36 more, 0x7D24.
    silence.append(32000, '\0');
    const std::string quiet = save(silence);
    EXPECT_EQ(call("transcribe_audio_local", transcribe(quiet)), std::make_pair(true, empty));
    EXPECT_FALSE(fs::exists(quiet));

    // A header alone that declares 4 GB of data is an empty clip, not gigabytes of padding.
    std::string declared = silence.substr(0, 44);
    // Bytes 40 to 43 of this header are the size of the data, here set to the largest 32-bit value
    // with no data behind it.
    declared.replace(40, 4, "\xff\xff\xff\xff", 4);
    const std::string header_only = save(declared);
    EXPECT_EQ(call("transcribe_audio_local", transcribe(header_only)), std::make_pair(true, empty));
    EXPECT_FALSE(fs::exists(header_only));

    // The Silero file passes the name rule but is no speech model.
    const std::string kept = save(read_file(speech));
    const auto [ok, text] = call("transcribe_audio_local", transcribe(kept, "ggml-silero-v5.1.2.bin"));
    EXPECT_FALSE(ok);
    EXPECT_TRUE(text.get<std::string>().starts_with("Load model: ")) << text;
    // The clip is gone although the run ended at loading the model, before any recognition.
    EXPECT_FALSE(fs::exists(kept));

    // A NUL in the prompt is answered, not fatal.
    fw::Json args = transcribe(save(read_file(speech)));
    args["language"] = "en";
    // Three bytes are well within the prompt limit, so the request passes the settings check and
    // is answered at the inference step.
    args["initialPrompt"] = std::string("a\0b", 3);
    EXPECT_EQ(call("transcribe_audio_local", args),
              std::make_pair(false, fw::Json("Inference: the prompt contains a NUL character")));
}

// Two minutes of loud noise, 16-bit mono at 16 kHz: a run of several windows.
std::string long_noise_wav() {
    // 1,920,000 samples, the number that the stop test below looks for in the log.
    constexpr std::uint32_t kFrames = 16'000 * 120;
    std::string out(
        "RIFF\0\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\x80\x3e\0\0\0\x7d\0\0\x02\0\x10\0data\0\0\0\0", 44);
    // The header above has zeros for both sizes, which are filled in here with the lowest byte
    // first. 3,840,000 is 0x3A9800, so the bytes from offset 40 on are 00 98 3A 00; the RIFF size
    // at offset 4 is 36 more.
    const std::uint32_t data = kFrames * 2;
    for (int i = 0; i < 4; ++i) out[40 + i] = static_cast<char>((data >> (8 * i)) & 0xFF);
    for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<char>(((36 + data) >> (8 * i)) & 0xFF);
    out.reserve(44 + data);
    // A fixed start value makes the noise the same in every run. The multiplication below wraps at
    // 32 bits, which is well defined for unsigned numbers.
    std::uint32_t state = 1;
    for (std::uint32_t i = 0; i < kFrames; ++i) {
        state = state * 1664525U + 1013904223U;
        // Takes 14 of the upper bits, so samples lie between 0 and 16383 and fit a signed 16-bit
        // value without becoming negative.
        const auto sample = static_cast<std::uint16_t>((state >> 16) & 0x3FFF);
        out.push_back(static_cast<char>(sample & 0xFF));
        out.push_back(static_cast<char>(sample >> 8));
    }
    return out;
}

// The log's lines as they come, for a test that waits on one of them.
class WaitingSink final : public spdlog::sinks::base_sink<std::mutex> {
  public:
    // Searches the whole text gathered so far, so a line logged before the wait began is found
    // too. Returns false when the limit passes first.
    bool wait_for(const std::string& part, std::chrono::seconds limit) {
        std::unique_lock lock(lines_mutex_);
        return seen_.wait_for(lock, limit, [&] { return text_.find(part) != std::string::npos; });
    }

  protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        {
            // A mutex separate from the one base_sink holds during this call, so a waiting test
            // does not block the sink's own locking.
            std::lock_guard lock(lines_mutex_);
            text_.append(msg.payload.data(), msg.payload.size()).push_back('\n');
        }
        // Notified after the inner lock is released, so the woken test can take it at once.
        seen_.notify_all();
    }
    void flush_() override {}

  private:
    std::mutex lines_mutex_;
    std::condition_variable seen_;
    std::string text_;
};

class LogWatch {
  public:
    // Replaces the process-wide default logger for the life of this object and puts the former one
    // back at the end. Code that logs through the default logger meanwhile reaches the sink and
    // not the former outputs.
    LogWatch() : previous_(spdlog::default_logger()) {
        spdlog::set_default_logger(std::make_shared<spdlog::logger>("versari", sink_));
    }
    ~LogWatch() { spdlog::set_default_logger(previous_); }
    LogWatch(const LogWatch&) = delete;
    LogWatch& operator=(const LogWatch&) = delete;
    WaitingSink& sink() { return *sink_; }

  private:
    std::shared_ptr<WaitingSink> sink_ = std::make_shared<WaitingSink>();
    std::shared_ptr<spdlog::logger> previous_;
};

TEST_F(ClipCommands, TheHostsEndStopsARunInWhisperAndRemovesWhatIsLeft) {
    VERSARI_REQUIRE_FIXTURE(model, "models/for-tests-ggml-tiny.en.bin");
    install("ggml-tiny.en.bin", model);
    // The same store that the router uses, so a clip saved directly through it counts as issued
    // when the command asks for it.
    auto& clips = host_->handle().state<ClipStore>();
    const std::string noise = long_noise_wav();
    // Saving through the store spares a JSON array of 3.8 million numbers.
    const std::string clip =
        clips.save({reinterpret_cast<const std::uint8_t*>(noise.data()), noise.size()}).string();
    // Declared before the running call, so it is destroyed after it: the run cannot outlive the
    // replaced logger.
    LogWatch log;
    // call blocks, so it needs a thread of its own while this one waits for the log. If the check
    // below fails, the future's destructor still waits for the run before the fixture is torn
    // down.
    auto running =
        std::async(std::launch::async, [&] { return call("transcribe_audio_local", transcribe(clip)); });
    // The level line comes once the model is loaded, right before the recognition starts.
    ASSERT_TRUE(log.sink().wait_for("[clip] transcribe_audio_local: 1920000 samples", 60s));
    // Sent while the recognition has two minutes of audio before it, so the run has to end by
    // being stopped and not by finishing.
    clips.stop();
    // Far shorter than the 600 seconds that call allows, so a stop without effect shows here as a
    // failure.
    ASSERT_EQ(running.wait_for(60s), std::future_status::ready);
    EXPECT_EQ(running.get(), std::make_pair(false, fw::Json("Inference: the run was stopped")));
    EXPECT_FALSE(fs::exists(clip)) << "a stopped run ends too: its clip goes";
    // Takes a point in time, not a duration. The run has already ended, so the shutdown has no
    // running work of this test to wait for.
    clips.shut_down(std::chrono::steady_clock::now() + 2s);
}

}  // namespace
