/*
 * Chooses where live audio comes from: the PortAudio microphone, or in automation builds a WAV
 * file named by the environment. The file is read and converted up front, so a file that cannot be
 * used shows itself here and the microphone takes its place.
 */
#include "transcription/default_audio_input.h"

#include "transcription/portaudio_input.h"

#ifdef VERSARI_AUTOMATION
#include <charconv>
#include <cstdlib>
#include <string_view>

#include <spdlog/spdlog.h>

#include "transcription/file_audio_input.h"
#endif

namespace versari::transcription {

#ifdef VERSARI_AUTOMATION
namespace {

template <class T>
T env_number(const char* name, T fallback) {
    const char* text = std::getenv(name);
    if (text == nullptr) return fallback;
    const std::string_view view(text);
    T value{};
    const auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), value);
    // The whole text must parse to a value above zero: "48000Hz", "0" and, for a 16-bit channel
    // count, "70000" all give the fallback.
    if (error != std::errc() || end != view.data() + view.size() || value <= T{}) return fallback;
    return value;
}

}  // namespace

std::shared_ptr<AudioInput> default_audio_input() {
    const char* file = std::getenv("VERSARI_TEST_AUDIO_FILE");
    if (file == nullptr || *file == '\0') return std::make_shared<PortAudioInput>();
    try {
        FileAudioOptions options;
        options.clip =
            convert_clip(read_wav(file), env_number<std::uint32_t>("VERSARI_TEST_AUDIO_RATE", 48'000),
                         env_number<std::uint16_t>("VERSARI_TEST_AUDIO_CHANNELS", 2));
        options.pace = env_number<double>("VERSARI_TEST_AUDIO_PACE", 1.0);
        return std::make_shared<FileAudioInput>(std::move(options));
    } catch (const std::exception& e) {
        // The clone keeps the default logger's sinks and level and changes only the name the
        // message appears under.
        spdlog::default_logger()
            ->clone("versari::transcription::audio_capture")
            ->error("[audio_capture] test audio file unusable, using the microphone: {}", e.what());
        return std::make_shared<PortAudioInput>();
    }
}
#else
std::shared_ptr<AudioInput> default_audio_input() { return std::make_shared<PortAudioInput>(); }
#endif

}  // namespace versari::transcription
