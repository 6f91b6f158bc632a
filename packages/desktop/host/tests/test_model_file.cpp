/*
 * Checks that the model loaders accept whole Whisper and Silero files and turn away broken ones
 * with a readable error. Damage is made in memory: an intact file is read into bytes, then cut
 * short, lengthened with junk, or given a wrong value in one 32-bit header field. The copies are
 * written one at a time to a folder owned by the running test and handed to the real loader. The
 * offsets come from walking the intact file's header, so they hold only for bytes that are not yet
 * damaged.
 */
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "ggml_model_writer.h"
#include "transcription/config.h"
#include "transcription/engine.h"
#include "transcription/model_file.h"
#include "transcription/silero_vad.h"

namespace versari::transcription {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<char>;

// Goes through stream buffer iterators, which hand over raw bytes without skipping whitespace. A
// file that cannot be opened gives an empty vector, not an error.
Bytes read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Copies with memcpy because offsets after a variable-length name or token need not be aligned for
// a 32-bit access. The caller must make sure that four bytes exist from `at`.
void put_i32(Bytes& bytes, std::size_t at, std::int32_t value) {
    std::memcpy(bytes.data() + at, &value, sizeof value);
}

std::int32_t get_i32(const Bytes& bytes, std::size_t at) {
    std::int32_t value = 0;
    std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
}

// One damaged copy: a name and the bytes.
struct Damaged {
    // Becomes the stem of the file name in write(), so it must not hold a path separator.
    std::string name;
    Bytes bytes;
};

class DamagedModels : public ::testing::Test {
  protected:
    void SetUp() override {
        // Process id and test name keep tests that run at the same time out of each other's
        // folders. A folder left by an earlier run that had the same id is emptied first.
        dir_ = fs::temp_directory_path() / ("versari-damaged-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path write(const Damaged& copy) const {
        const fs::path path = dir_ / (copy.name + ".bin");
        // The stream is a temporary, so it is flushed and closed at the end of this statement. A
        // loader given the returned path therefore sees the full copy.
        std::ofstream(path, std::ios::binary)
            .write(copy.bytes.data(), static_cast<std::streamsize>(copy.bytes.size()));
        return path;
    }

    // The original cut at ten lengths spread over the file, plus copies with junk after the end.
    static std::vector<Damaged> cuts_and_junk(const Bytes& original, std::vector<std::size_t> more_cuts) {
        std::vector<Damaged> copies;
        for (const double share : {0.02, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.75, 0.9, 0.999}) {
            // Rounds down, so a share below 1 always cuts off at least one byte of a non-empty
            // file. Lengths passed in by the caller must not exceed the original's size, since the
            // copy below would run past its end.
            more_cuts.push_back(static_cast<std::size_t>(share * static_cast<double>(original.size())));
        }
        for (const std::size_t length : more_cuts) {
            copies.push_back(
                {"cut-at-" + std::to_string(length),
                 Bytes(original.begin(), original.begin() + static_cast<std::ptrdiff_t>(length))});
        }
        for (const std::size_t junk : {1, 12, 4096}) {
            Bytes bytes = original;
            // A fixed pattern (11, 48, 85, ...) keeps the junk the same on every run, so a failure
            // can be repeated.
            for (std::size_t i = 0; i < junk; ++i) bytes.push_back(static_cast<char>((i * 37 + 11) & 0xFF));
            copies.push_back({"junk-" + std::to_string(junk), std::move(bytes)});
        }
        return copies;
    }

    // The same file with one 32-bit count at `at` set to each of the values: by default zero, -1 and huge.
    static void counts(std::vector<Damaged>& copies, const Bytes& original, const std::string& name,
                       std::size_t at, std::vector<std::int32_t> values = {0, -1, 0x7FFFFFFF, 1'000'000}) {
        // Each value must differ from what the intact file holds at `at`; otherwise the copy is
        // undamaged and the refusal tests fail on it. The value goes into the name, as in
        // "n_mels--1".
        for (const std::int32_t value : values) {
            Bytes bytes = original;
            put_i32(bytes, at, value);
            copies.push_back({name + "-" + std::to_string(value), std::move(bytes)});
        }
    }

    fs::path dir_;
};

// A Whisper model with every tensor, of tiny width, made from the test model's mel filters and vocabulary:
// the fixture model holds no weights, and the tensor walk needs a file that has them.
Bytes whisper_model_with_weights(const fs::path& fixture) {
    const fs::path path =
        fs::temp_directory_path() / ("versari-weighted-" + std::to_string(::getpid()) + ".bin");
    testing::write_whisper_model(path, read_all(fixture), testing::WhisperDims{});
    Bytes bytes = read_all(path);
    // This file lies outside the test's own folder, so TearDown would not remove it.
    fs::remove(path);
    return bytes;
}

// Offset just past the vocabulary of a Whisper file (where its tensors begin).
std::size_t end_of_vocabulary(const Bytes& bytes) {
    // 48 is the 4-byte magic plus eleven 32-bit parameters. The mel filters follow: two 32-bit
    // counts, then their product in 4-byte floats. With 80 and 201 that is 8 + 64320 bytes, which
    // puts the token count at 64376.
    std::size_t at = 48;
    at += 8 +
          static_cast<std::size_t>(get_i32(bytes, at)) * static_cast<std::size_t>(get_i32(bytes, at + 4)) * 4;
    const std::int32_t tokens = get_i32(bytes, at);
    at += 4;
    // Each token is a 32-bit length and that many bytes, so a 3-byte token moves `at` by 7.
    for (std::int32_t i = 0; i < tokens; ++i) at += 4 + static_cast<std::uint32_t>(get_i32(bytes, at));
    return at;
}

TEST_F(DamagedModels, IntactModelsStillLoad) {
    VERSARI_REQUIRE_FIXTURE(tiny, "models/for-tests-ggml-tiny.en.bin");
    VERSARI_REQUIRE_FIXTURE(silero5, "models/ggml-silero-v5.1.2.bin");
    VERSARI_REQUIRE_FIXTURE(silero6, "models/ggml-silero-v6.2.0.bin");
    // The counterpart to the refusal tests, which a loader that refused everything would also
    // pass.
    EXPECT_TRUE(WhisperEngine::load(tiny).ok());
    const fs::path weighted = write({"weighted", whisper_model_with_weights(tiny)});
    const auto loaded = WhisperEngine::load(weighted);
    EXPECT_TRUE(loaded.ok()) << loaded.error();
    for (const fs::path& path : {silero5, silero6}) {
        const auto vad = SileroVad::create(path, silero_params(WhisperConfigDto{}));
        EXPECT_TRUE(vad.ok()) << vad.error();
    }
}

// Each copy is refused with the load's text before whisper.cpp reads it; that the test goes on at all shows
// the process lives.
TEST_F(DamagedModels, DamagedWhisperModelsAreRefused) {
    VERSARI_REQUIRE_FIXTURE(tiny, "models/for-tests-ggml-tiny.en.bin");
    const Bytes fixture = read_all(tiny);
    const Bytes weighted = whisper_model_with_weights(tiny);
    const std::size_t tensors = end_of_vocabulary(weighted);

    // The extra cuts hit the header closely: 5 leaves one byte of the first parameter, 20 ends
    // between two parameters, 30 splits one, and 60 leaves a single filter value.
    std::vector<Damaged> copies = cuts_and_junk(fixture, {5, 20, 30, 60});
    for (Damaged& copy : cuts_and_junk(weighted, {tensors + 7, tensors + 40, weighted.size() - 1})) {
        copy.name = "weighted-" + copy.name;
        copies.push_back(std::move(copy));
    }
    // The fixture ends with its vocabulary, so these bytes stand where a tensor header would
    // begin, and each count read from them is 0x7F7F7F7F.
    copies.push_back({"junk-after-vocabulary", [&] {
                          Bytes bytes = fixture;
                          bytes.insert(bytes.end(), 64, '\x7F');
                          return bytes;
                      }()});
    // Listed in file order, because the index gives the offset: entry i lies at 4 + 4 * i, so
    // "n_mels" is at 40 and "ftype" at 44. The loop leaves out the last entry, which gets its own
    // values below.
    const char* hparams[] = {"n_vocab",       "n_audio_ctx", "n_audio_state", "n_audio_head",
                             "n_audio_layer", "n_text_ctx",  "n_text_state",  "n_text_head",
                             "n_text_layer",  "n_mels",      "ftype"};
    // 0 and 1,000,000 are plain 32-bit float models as the weight type: whisper.cpp reads the type modulo
    // 1000.
    for (std::size_t i = 0; i + 1 < std::size(hparams); ++i) {
        counts(copies, fixture, hparams[i], 4 + 4 * i);
        counts(copies, weighted, std::string("weighted-") + hparams[i], 4 + 4 * i);
    }
    counts(copies, fixture, "ftype", 44, {-1, 4, 5, 6, 999, 0x7FFFFFFF});
    counts(copies, fixture, "filter-n_mel", 48);
    counts(copies, fixture, "filter-n_fft", 52);
    // The same place end_of_vocabulary() computes for the token count, written out for the
    // fixture's 80 by 201 filters; the first token's length follows it.
    const std::size_t vocabulary = 56 + 80 * 201 * 4;
    counts(copies, fixture, "vocabulary-size", vocabulary);
    counts(copies, fixture, "first-token-length", vocabulary + 4);
    // A tensor header starts with three 32-bit fields (dimension count, name length, type),
    // followed by the extents.
    counts(copies, weighted, "tensor-dimensions", tensors);
    counts(copies, weighted, "tensor-name-length", tensors + 4);
    // 0 is left out because it is ggml's 32-bit float, a valid type. 1 is a real type too, 16-bit
    // float, but must be refused when only the tag changes and the data does not.
    counts(copies, weighted, "tensor-type", tensors + 8, {-1, 1, 4, 0x7FFFFFFF, 1'000'000});
    counts(copies, weighted, "tensor-first-extent", tensors + 12);

    for (const Damaged& copy : copies) {
        const fs::path path = write(copy);
        const auto engine = WhisperEngine::load(path);
        ASSERT_FALSE(engine.ok()) << copy.name;
        // rfind with start position 0 can match only at the front, so this checks the prefix and
        // leaves the reason after it open.
        EXPECT_EQ(engine.error().rfind("Failed to load whisper model '" + path.string() + "': ", 0), 0U)
            << engine.error();
        fs::remove(path);
    }
}

TEST_F(DamagedModels, DamagedSileroModelsAreRefused) {
    VERSARI_REQUIRE_FIXTURE(silero, "models/ggml-silero-v5.1.2.bin");
    const Bytes original = read_all(silero);
    // After the magic: the type's length and name, three version numbers, window and context, then the
    // encoder's layer count and its layers.
    const std::size_t type_length = 4;
    // 8 covers the magic and the length field; the name's own length is added because it varies.
    const std::size_t after_type = 8 + static_cast<std::size_t>(get_i32(original, type_length));
    const std::size_t window = after_type + 12;
    const std::size_t layers = window + 8;
    // Skips the layer count and four layers of three 32-bit values, 52 bytes in all. A layer's
    // third value is its kernel, hence `layers + 12` for the first one below.
    const std::size_t lstm = layers + 4 + 4 * 12;
    const std::size_t first_tensor = lstm + 16;

    // The cut at `first_tensor` leaves a complete header and no tensors. That must be refused
    // here, whereas the Whisper fixture loads without weights.
    std::vector<Damaged> copies =
        cuts_and_junk(original, {6, 20, 24, 30, first_tensor, first_tensor + 30, original.size() - 1});
    counts(copies, original, "type-length", type_length);
    counts(copies, original, "window", window);
    counts(copies, original, "context", window + 4);
    counts(copies, original, "layer-count", layers);
    counts(copies, original, "first-kernel", layers + 12);
    counts(copies, original, "lstm-input", lstm);
    counts(copies, original, "lstm-width", lstm + 4);
    counts(copies, original, "tensor-dimensions", first_tensor);
    counts(copies, original, "tensor-name-length", first_tensor + 4);
    // Unlike in the Whisper test, the default values include 0, so this relies on the first Silero
    // tensor not being 32-bit float.
    counts(copies, original, "tensor-type", first_tensor + 8);
    counts(copies, original, "tensor-first-extent", first_tensor + 12);

    for (const Damaged& copy : copies) {
        const fs::path path = write(copy);
        const auto vad = SileroVad::create(path, silero_params(WhisperConfigDto{}));
        ASSERT_FALSE(vad.ok()) << copy.name;
        EXPECT_EQ(vad.error().rfind("Failed to load Silero VAD model '" + path.string() + "': ", 0), 0U)
            << vad.error();
        fs::remove(path);
    }
}

// The walk reads headers and seeks over the weights; the kind is told apart on the way.
TEST_F(DamagedModels, KindsAreToldApart) {
    VERSARI_REQUIRE_FIXTURE(tiny, "models/for-tests-ggml-tiny.en.bin");
    VERSARI_REQUIRE_FIXTURE(silero, "models/ggml-silero-v5.1.2.bin");
    EXPECT_EQ(inspect_model_file(tiny).value(), ModelFileKind::Whisper);
    EXPECT_EQ(inspect_model_file(silero).value(), ModelFileKind::Silero);
    // The fixture has no tensors, so only this copy takes the Whisper walk across weights.
    const fs::path weighted = write({"weighted", whisper_model_with_weights(tiny)});
    EXPECT_EQ(inspect_model_file(weighted).value(), ModelFileKind::Whisper);
}

}  // namespace
}  // namespace versari::transcription
