/*
 * Exercises the whisper.cpp wrapper from model loading to finished segments. The tests with a
 * model load it from the fixtures, pass float samples to transcribe_chunk and read either segments
 * or an error text from the result. The pure helpers for language choice, prompt cleaning and
 * segment conversion are called directly with small tables, so their edge cases need no audio.
 * Failures are expected as returned errors with fixed wording, so a changed message breaks these
 * tests.
 */
#include <fstream>
#include <span>
#include <string>
#include <string_view>

#include <unistd.h>
#include <iterator>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "transcription/engine.h"
#include "wav_fixture.h"

namespace versari::transcription {
namespace {

// The process id in the name keeps test processes running side by side from overwriting each
// other's files. The stream is a temporary that closes at the end of its statement, so the bytes
// are written out before the path is returned.
std::filesystem::path write_file(const std::string& name, const std::vector<char>& bytes) {
    const auto path = std::filesystem::temp_directory_path() / (std::to_string(::getpid()) + "-" + name);
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
}

std::vector<char> head_of(const std::filesystem::path& path, std::size_t n) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes(n);
    in.read(bytes.data(), static_cast<std::streamsize>(n));
    // A file shorter than n gives just the bytes that were read, not a tail of zeros.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

TEST(WhisperEngine, TestModelLoadsAndRecognisesNothingInRealSpeech) {
    VERSARI_REQUIRE_FIXTURE(model, "models/for-tests-ggml-tiny.en.bin");
    VERSARI_REQUIRE_FIXTURE(clip, "audio/jfk.wav");
    auto engine = WhisperEngine::load(model);
    ASSERT_TRUE(engine.ok()) << engine.error();
    EXPECT_FALSE(engine->initial_prompt().has_value());

    const auto audio = testing::read_pcm16_mono_wav(clip.string());
    ASSERT_TRUE(audio.has_value());
    auto segments = engine->transcribe_chunk(*audio, "en", 1);
    ASSERT_TRUE(segments.ok()) << segments.error();
    // A run that recognises nothing is a success with an empty list, not an error.
    EXPECT_TRUE(segments->empty());

    // The prompt goes with the model into every run.
    WhisperEngine prompted = engine->with_initial_prompt(" Verse one, chorus. ");
    EXPECT_EQ(prompted.initial_prompt(), " Verse one, chorus. ");
    // At the 16 kHz that whisper works on, this is the first two seconds, enough to show that a
    // prompted run succeeds.
    auto again = prompted.transcribe_chunk(std::span(*audio).first(16000 * 2), "en", 1);
    EXPECT_TRUE(again.ok()) << again.error();
    EXPECT_FALSE(prompted.with_initial_prompt(std::nullopt).initial_prompt().has_value());
}

TEST(WhisperEngine, AutoMeansEnglishOnAnEnglishOnlyModelAndStaysAutoOnAMultilingualOne) {
    struct Case {
        std::string_view asked;
        bool multilingual;
        std::string_view used;
    };
    // An empty language counts as "auto". An explicit choice is passed on unchanged, even "de" on
    // an English-only model.
    for (const Case& c : {Case{"auto", false, "en"}, Case{"", false, "en"}, Case{"de", false, "de"},
                          Case{"auto", true, "auto"}, Case{"nl", true, "nl"}}) {
        EXPECT_EQ(language_for_model(c.asked, c.multilingual), c.used) << c.asked << " " << c.multilingual;
    }
    VERSARI_REQUIRE_FIXTURE(model, "models/for-tests-ggml-tiny.en.bin");
    auto engine = WhisperEngine::load(model);
    ASSERT_TRUE(engine.ok()) << engine.error();
    EXPECT_FALSE(engine->multilingual());
    EXPECT_EQ(engine->language_for("auto"), "en");
    VERSARI_REQUIRE_FIXTURE(clip, "audio/jfk.wav");
    const auto audio = testing::read_pcm16_mono_wav(clip.string());
    ASSERT_TRUE(audio.has_value());
    EXPECT_TRUE(engine->transcribe_chunk(std::span(*audio).first(16000), "auto", 1).ok());
}

TEST(WhisperEngine, BadRunsFailWithTextAndLeaveTheEngineUsable) {
    VERSARI_REQUIRE_FIXTURE(model, "models/for-tests-ggml-tiny.en.bin");
    auto engine = WhisperEngine::load(model);
    ASSERT_TRUE(engine.ok()) << engine.error();
    const std::vector<float> second(16000, 0.0F);

    const auto empty = engine->transcribe_chunk({}, "en", 1);
    ASSERT_FALSE(empty.ok());
    EXPECT_EQ(empty.error(), "whisper_full failed: no samples");

    // The explicit length 3 keeps the NUL inside the view; built from the bare literal it would
    // end after "e" and the check would not be reached.
    const auto nul = engine->transcribe_chunk(second, std::string_view("e\0n", 3), 1);
    ASSERT_FALSE(nul.ok());
    EXPECT_EQ(nul.error(), "whisper_full failed: language contains NUL");

    // whisper.cpp throws on zero threads; the run reports it instead.
    const auto no_threads = engine->transcribe_chunk(second, "en", 0);
    ASSERT_FALSE(no_threads.ok());
    // Searching backwards from position 0 can match just at the start, so this tests the prefix
    // and leaves the rest of the text open.
    EXPECT_EQ(no_threads.error().rfind("whisper_full failed: ", 0), 0U) << no_threads.error();

    // The same engine object has been through three failed runs by now and still has to work.
    EXPECT_TRUE(engine->transcribe_chunk(second, "en", 1).ok());
}

TEST(WhisperEngine, FilesThatAreNoSpeechModelAreRefusedWithoutStoppingTheProcess) {
    VERSARI_REQUIRE_FIXTURE(model, "models/for-tests-ggml-tiny.en.bin");
    VERSARI_REQUIRE_FIXTURE(silero, "models/ggml-silero-v5.1.2.bin");
    const std::string text = "not a model\n";
    // The four written files must stay first, because the cleanup below deletes entries 0 to 3 by
    // index. The entries after them are a fixture, a missing path and the temporary folder itself,
    // which must not be removed.
    const std::filesystem::path cases[] = {
        write_file("versari-engine-text.bin", {text.begin(), text.end()}),
        // whisper.cpp alone would load these two as a model without weights.
        write_file("versari-engine-head.bin", head_of(model, 1000)),
        write_file("versari-engine-vocab.bin", head_of(model, 300000)),
        write_file("versari-engine-magic.bin", head_of(model, 6)),
        silero,
        "/nonexistent/ggml-small.bin",
        std::filesystem::temp_directory_path(),
    };
    for (const auto& path : cases) {
        const auto engine = WhisperEngine::load(path);
        ASSERT_FALSE(engine.ok()) << path;
        EXPECT_EQ(engine.error().rfind("Failed to load whisper model '" + path.string() + "': ", 0), 0U)
            << engine.error();
    }
    for (int i = 0; i < 4; ++i) {
        std::filesystem::remove(cases[i]);
    }

    // The bytes FF and FE occur nowhere in valid UTF-8. The error leaves the path out, unlike the
    // load failures above, which quote it.
    const auto invalid = WhisperEngine::load(std::filesystem::path("/tmp/model-\xFF\xFE.bin"));
    ASSERT_FALSE(invalid.ok());
    EXPECT_EQ(invalid.error(), "Model path contains invalid UTF-8");
}

TEST(WhisperEngine, InitialPromptLosesNulsAndBlanksButKeepsItsSpaces) {
    using namespace std::string_view_literals;
    // The sv suffix keeps embedded NULs in the input. NULs go first and the blank test follows:
    // "\0 \0 " shrinks to two spaces and so counts as no prompt, as does a lone ideographic space
    // (U+3000) after tab and newline. Text with content keeps its outer spaces, as " w " shows.
    const std::pair<std::optional<std::string_view>, std::optional<std::string>> cases[] = {
        {std::nullopt, std::nullopt},
        {""sv, std::nullopt},
        {"   "sv, std::nullopt},
        {"\0 \0 "sv, std::nullopt},
        {"\t\n\u3000"sv, std::nullopt},
        {"a\0b"sv, "ab"},
        {" w "sv, " w "},
        {"Verse, chorus."sv, "Verse, chorus."},
    };
    for (const auto& [prompt, expected] : cases) {
        EXPECT_EQ(clean_initial_prompt(prompt), expected) << (prompt ? std::string(*prompt) : "(none)");
    }
}

TEST(WhisperEngine, SegmentsAreTrimmedTimedInMillisecondsAndNeverNegative) {
    // Times come in as hundredths of a second, so 153 becomes 1530 ms.
    const auto two = engine_segment(0, "  two words \n", 0, 153);
    ASSERT_TRUE(two.ok());
    EXPECT_EQ(two.value(), (EngineSegment{"two words", 0, 1530, 0.9}));

    // Both negative times are raised to 0 instead of being scaled to -50 and -10.
    const auto negative = engine_segment(1, "x", -5, -1);
    ASSERT_TRUE(negative.ok());
    EXPECT_EQ(negative->start_ms, 0);
    EXPECT_EQ(negative->end_ms, 0);

    const auto missing = engine_segment(3, nullptr, 0, 1);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), "Missing segment 3");

    // C3 opens a two-byte sequence that the text ends without completing; "ok " fills offsets 0 to
    // 2, so the bad byte is at 3.
    const auto broken = engine_segment(2, "ok \xC3", 0, 1);
    ASSERT_FALSE(broken.ok());
    EXPECT_EQ(broken.error(), "Segment 2 text is not valid UTF-8 (invalid byte at offset 3)");
}

}  // namespace
}  // namespace versari::transcription
