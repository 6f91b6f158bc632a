/*
 * Tests the way of audio samples from an input device to the reader of a recording. mix_down turns
 * interleaved frames into mono, a SampleRing carries them from a writer to a reader, and
 * AudioCapture joins the two to a device, which FileAudioInput plays here from a clip in memory.
 * The ring and the mixing are tested alone first, then the capture as a whole: its output,
 * stopping, device choice, failures and logging. Several tests depend on real time, because the
 * input delivers its blocks while the test waits.
 */
#include <chrono>
#include <cmath>
#include <sstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include "log_capture.h"
#include "transcription/audio_capture.h"
#include "transcription/file_audio_input.h"

namespace {

using namespace versari::transcription;
using namespace std::chrono_literals;
using versari::testing::LogCapture;

TEST(MixDown, FloatAndIntegerFrames) {
    std::vector<float> mono(8);
    // Two whole frames: the mean of 0.5 and -0.5 is 0, that of 1.0 and 0.0 is 0.5.
    const std::vector<float> stereo{0.5F, -0.5F, 1.0F, 0.0F, 0.25F};
    ASSERT_EQ(mix_down(stereo, 2, mono), 2U);  // the odd fifth sample is no frame
    EXPECT_FLOAT_EQ(mono[0], 0.0F);
    EXPECT_FLOAT_EQ(mono[1], 0.5F);

    // Integer frames are averaged in integer arithmetic and only then divided by 32767, so the
    // fraction of a mean is lost: {1, 2} gives 3 / 2 = 1 and then 1 / 32767.
    const struct {
        std::vector<std::int16_t> in;
        std::uint16_t channels;
        std::vector<float> out;
    } cases[] = {
        {{1, 2}, 2, {1.0F / 32767.0F}},                      // mean 3/2 truncated to 1
        {{-1, -2}, 2, {-1.0F / 32767.0F}},                   // truncation toward zero
        {{32767, -32768}, 1, {1.0F, -32768.0F / 32767.0F}},  // full-scale negative slightly below -1
        {{1, 2, 3}, 3, {2.0F / 32767.0F}},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(mix_down(std::span<const std::int16_t>(c.in), c.channels, mono), c.out.size());
        for (std::size_t i = 0; i < c.out.size(); ++i) EXPECT_FLOAT_EQ(mono[i], c.out[i]);
    }
    // mono still holds the result of the last row, (1 + 2 + 3) / 3 = 2 before scaling.
    EXPECT_NEAR(mono[0], 2.0F / 32767.0F, 1e-9);
}

// When the ring is full a push stores what fits and counts the rest as dropped; samples already
// waiting are not overwritten.
TEST(SampleRing, FullRingKeepsOldestAndDropsNewest) {
    auto [writer, reader] = SampleRing::create(30);
    std::vector<float> first(20, 1.0F);
    ASSERT_EQ(writer.push(first), 20U);  // 10 free places left

    std::vector<float> block(25);
    // Distinct values from 100 to 124 show below which samples survived and in what order.
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<float>(100 + i);
    EXPECT_EQ(writer.push(block), 10U);
    // 25 offered less 10 stored leaves 15. Taking the count resets it, so the second call gives 0.
    EXPECT_EQ(reader.take_dropped(), 15U);
    EXPECT_EQ(reader.take_dropped(), 0U);

    std::vector<float> out;
    // The ring held twenty 1.0 samples and then 100 to 109. Reading 25 takes the ones and 100 to
    // 104, and leaves 105 to 109 with 25 free places.
    EXPECT_EQ(reader.read(25, out), 25U);  // frees room, wrapping the next write
    EXPECT_EQ(out[20], 100.0F);
    EXPECT_EQ(out[24], 104.0F);
    EXPECT_EQ(writer.push(block), 25U);
    EXPECT_EQ(reader.occupancy(), 30U);
    out.clear();
    // Asking for more than is held returns what there is. The five old samples come first, so 109
    // is at index 4, and the second block follows from index 5 to 29.
    EXPECT_EQ(reader.read(100, out), 30U);
    EXPECT_EQ(out[4], 109.0F);
    EXPECT_EQ(out[5], 100.0F);
    EXPECT_EQ(out[29], 124.0F);
}

TEST(SampleRing, ConcurrentWriterAndReaderKeepOrder) {
    auto [writer, reader] = SampleRing::create(1000);
    // A float holds every integer of this size exactly (up to 2^24), so each sample can carry its
    // own position and be compared without rounding.
    constexpr int kTotal = 200'000;
    std::thread producer([&writer] {
        float next = 0;
        std::vector<float> block(64);
        while (next < kTotal) {
            const std::size_t n =
                std::min<std::size_t>(block.size(), kTotal - static_cast<std::size_t>(next));
            for (std::size_t i = 0; i < n; ++i) block[i] = next + static_cast<float>(i);
            const std::size_t stored = writer.push(std::span<const float>(block.data(), n));
            // Only the stored part counts as sent. The remainder is built again in the next round,
            // so a full ring slows the producer down but leaves no gap in the sequence.
            next += static_cast<float>(stored);
            if (stored < n) std::this_thread::yield();
        }
    });
    std::vector<float> got;
    got.reserve(kTotal);
    while (got.size() < kTotal) {
        // read appends to got, which is why the loop can count on its size. The producer sends
        // exactly kTotal samples, so the loop ends without overshooting.
        if (reader.read(500, got) == 0) std::this_thread::yield();
    }
    producer.join();
    for (int i = 0; i < kTotal; ++i) ASSERT_EQ(got[i], static_cast<float>(i));
}

// Options for half a second of constant sound: rate / 2 frames with 0.5 on the first channel and
// -0.25 on any other. A constant signal makes every mixed sample equal, so tests can check single
// samples; in stereo the mean is 0.125.
FileAudioOptions tone_options(std::uint32_t rate, std::uint16_t channels, SampleFormat format) {
    AudioClip clip;
    clip.sample_rate = rate;
    clip.channels = channels;
    for (std::uint32_t i = 0; i < rate / 2; ++i) {
        for (std::uint16_t c = 0; c < channels; ++c) clip.samples.push_back(c == 0 ? 0.5F : -0.25F);
    }
    FileAudioOptions options;
    options.clip = std::move(clip);
    options.format = format;
    options.pace = 8.0;
    options.silence_after = false;
    return options;
}

// Takes what is in the ring at this moment; samples pushed after occupancy was read may stay
// behind.
std::vector<float> drain(SampleRing::Reader& reader) {
    std::vector<float> out;
    reader.read(reader.occupancy(), out);
    return out;
}

TEST(AudioCapture, MixesTheDeviceStreamIntoTheRing) {
    for (const SampleFormat format : {SampleFormat::F32, SampleFormat::I16, SampleFormat::Other}) {
        FileAudioInput input(tone_options(44'100, 2, format));
        auto capture = AudioCapture::open(input, std::nullopt);
        EXPECT_EQ(capture->sample_rate(), 44'100U);
        EXPECT_EQ(capture->channels(), 2);
        auto reader = capture->take_reader();
        ASSERT_TRUE(reader);
        // There is a single reader, and the first call moved it out of the capture.
        EXPECT_FALSE(capture->take_reader());  // only once
        ASSERT_TRUE(input.wait_until_played(5s));
        const std::vector<float> mono = drain(*reader);
        // Half a second at 44,100 Hz is 22,050 frames, and each stereo frame becomes one mono
        // sample.
        ASSERT_EQ(mono.size(), 22'050U);
        // Integer streams truncate the mean before scaling.
        const float expected =
            format == SampleFormat::F32 ? 0.125F : static_cast<float>((16384 - 8192) / 2) / 32767.0F;
        // For the integer formats 0.5 is 16384 and -0.25 is -8192, so the mean is 4096 and the
        // result 4096 / 32767, about 0.1250038. That differs from 0.125 by almost 4e-6, so the
        // tolerance of 1e-6 still tells the two paths apart.
        EXPECT_NEAR(mono.front(), expected, 1e-6);
        EXPECT_NEAR(mono.back(), expected, 1e-6);
    }
}

TEST(AudioCapture, StoppedCapturePushesNothing) {
    FileAudioOptions options = tone_options(16'000, 1, SampleFormat::F32);
    options.pace = 1.0;
    options.silence_after = true;
    FileAudioInput input(std::move(options));
    auto capture = AudioCapture::open(input, std::nullopt);
    auto reader = capture->take_reader();
    std::this_thread::sleep_for(50ms);
    capture->stop();
    std::this_thread::sleep_for(20ms);  // a block may have been in flight at the stop
    // Empties the ring of everything from before the stop, so whatever is found after the next
    // sleep was pushed by a stopped capture.
    drain(*reader);
    std::this_thread::sleep_for(60ms);
    EXPECT_EQ(reader->occupancy(), 0U);
}

TEST(AudioCapture, DeviceChoiceByExactName) {
    FileAudioOptions options = tone_options(16'000, 1, SampleFormat::F32);
    // These take the indexes 0 to 2. The first has no name, which the "Unknown Device" row below
    // relies on.
    options.other_devices = {std::nullopt, "Mic", "USB Mic"};
    options.device_name = "File input";  // the default, index 3
    for (const auto& [wanted, index] : {std::pair<std::string, int>{"USB Mic", 2}, {"Mic", 1}}) {
        // A new capture of the log for each round, so the text compared belongs to this opening
        // alone.
        LogCapture log;
        FileAudioInput input(options);
        EXPECT_NO_THROW(AudioCapture::open(input, wanted));
        EXPECT_EQ(input.opened_device(), index) << wanted;
        EXPECT_EQ(log.text(), "");
    }
    // Near misses in letter case or by a trailing space count as not found. "Unknown Device" must
    // not select the nameless device at index 0. Each of these opens the default and leaves
    // exactly one warning.
    for (const std::string wanted : {"usb mic", "USB Mic ", "Nothing", "Unknown Device"}) {
        LogCapture log;
        FileAudioInput input(options);
        EXPECT_NO_THROW(AudioCapture::open(input, wanted));
        EXPECT_EQ(input.opened_device(), 3) << wanted;
        EXPECT_EQ(log.text(),
                  "versari::transcription::audio_capture warning [audio_capture] Requested device '" +
                      wanted + "' not found, falling back to default\n");
    }
}

TEST(AudioCapture, FailuresNameTheStepAndLeaveNothingOpen) {
    // Starts from options that work and applies one change, so each row fails at a single step.
    const auto failing = [](auto set, SampleFormat format) {
        FileAudioOptions options = tone_options(16'000, 1, format);
        set(options);
        return options;
    };
    // A failed set-up of the library gives the same text as a missing default device, and its own
    // reason is not part of the message. The later steps do append theirs. A format that is
    // neither of the named ones is opened as a 16-bit stream, hence the different wording of its
    // build error.
    const struct {
        FileAudioOptions options;
        std::string text;
    } cases[] = {
        {failing([](FileAudioOptions& o) { o.has_default_device = false; }, SampleFormat::F32),
         "No audio input device available"},
        {failing([](FileAudioOptions& o) { o.fail_set_up = "no sound server"; }, SampleFormat::F32),
         "No audio input device available"},
        {failing([](FileAudioOptions& o) { o.fail_config = "busy"; }, SampleFormat::F32),
         "Cannot get input config: busy"},
        {failing([](FileAudioOptions& o) { o.fail_build = "bad"; }, SampleFormat::F32),
         "Failed to build input stream: bad"},
        {failing([](FileAudioOptions& o) { o.fail_build = "no i16"; }, SampleFormat::Other),
         "Failed to build 16-bit input stream: no i16"},
        {failing([](FileAudioOptions& o) { o.fail_start = "gone"; }, SampleFormat::F32),
         "Failed to start audio stream: gone"},
    };
    for (const auto& c : cases) {
        FileAudioInput input(c.options);
        try {
            AudioCapture::open(input, std::nullopt);
            ADD_FAILURE() << "expected " << c.text;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), c.text);
        }
        EXPECT_EQ(input.streams_started(), 0);
        // This holds for the failing start too, where the stream had already been built: the
        // exception must release the stream and the set-up with it.
        EXPECT_EQ(input.set_ups_held(), 0) << c.text;
    }
}

// Device indexes hold only within one set-up of the library: the opening lists, chooses, configures and
// opens through one, and the stream keeps it until the capture closes.
TEST(AudioCapture, OneSetUpPerCaptureHeldUntilItCloses) {
    FileAudioOptions options = tone_options(16'000, 1, SampleFormat::F32);
    options.other_devices = {"Mic"};
    options.device_name = "USB Mic";
    FileAudioInput input(options);
    // Three ways through the opening: the default, a name that is found, and a missing name that
    // falls back. Falling back must not set the library up a second time.
    for (const std::optional<std::string>& wanted :
         {std::optional<std::string>(), std::optional<std::string>("USB Mic"),
          std::optional<std::string>("Nothing")}) {
        // The input is shared by all rounds and its counter keeps growing, so only the difference
        // is checked.
        const int before = input.set_ups();
        auto capture = AudioCapture::open(input, wanted);
        EXPECT_EQ(input.set_ups(), before + 1) << wanted.value_or("default");
        EXPECT_EQ(input.set_ups_held(), 1) << wanted.value_or("default");
        capture.reset();
        EXPECT_EQ(input.set_ups_held(), 0) << wanted.value_or("default");
    }
}

TEST(AudioCapture, StreamErrorsAreLoggedOnly) {
    LogCapture log;
    FileAudioOptions options = tone_options(16'000, 1, SampleFormat::F32);
    options.silence_after = true;
    FileAudioInput input(std::move(options));
    auto capture = AudioCapture::open(input, std::nullopt);
    // The error reaches a capture that is still open. The whole log is compared, so the error must
    // give one line and the opening none.
    input.fail_running_streams("device unplugged");
    EXPECT_EQ(
        log.text(),
        "versari::transcription::audio_capture error [audio_capture] audio stream reported an error: device "
        "unplugged\n");
}

}  // namespace
