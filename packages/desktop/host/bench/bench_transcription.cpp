// Speed of the live pipeline's two heavy steps on real speech: the Silero detector per 30 ms frame and a
// whisper.cpp run over the whole clip. Prints name=value lines with the targets beside them.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <sched.h>
#include <unistd.h>

#include "support/ggml_model_writer.h"
#include "transcription/engine.h"
#include "transcription/model_file.h"
#include "transcription/silero_vad.h"
#include "wav_fixture.h"

namespace {

using versari::transcription::SileroModel;
using versari::transcription::SileroVad;
using versari::transcription::WhisperConfigDto;
using versari::transcription::WhisperEngine;
using Clock = std::chrono::steady_clock;

std::filesystem::path fixtures_dir() {
    if (const char* env = std::getenv("VERSARI_FIXTURES"); env != nullptr && *env != '\0') {
        return env;
    }
    return VERSARI_FIXTURES_DEFAULT;
}

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void report(const std::string& name, double value, double target_max) {
    if (target_max > 0) {
        std::printf("%s=%.3f target_max=%.3f status=%s\n", name.c_str(), value, target_max,
                    value <= target_max ? "met" : "MISSED");
    } else {
        std::printf("%s=%.3f\n", name.c_str(), value);
    }
    std::fflush(stdout);
}

// Mean time of SileroVad::process per 480-sample frame over the whole clip, after a one-second warm-up.
double silero_frame_ms(const std::filesystem::path& model, int threads, const std::vector<float>& audio) {
    auto loaded = SileroModel::load(model, threads);
    if (!loaded) {
        std::fprintf(stderr, "%s\n", loaded.error().c_str());
        std::exit(1);
    }
    SileroVad vad(std::move(loaded).value(), silero_params(WhisperConfigDto{}));
    const std::span<const float> clip(audio);
    for (std::size_t at = 0; at + 480 <= 16000; at += 480) {
        vad.process(clip.subspan(at, 480));
    }
    vad.reset();
    std::size_t frames = 0;
    const auto start = Clock::now();
    for (std::size_t at = 0; at + 480 <= clip.size(); at += 480) {
        vad.process(clip.subspan(at, 480));
        ++frames;
    }
    return ms_since(start) / static_cast<double>(frames);
}

// Median time of the layout check before a load; the file is read once from the cache first.
double inspect_ms(const std::filesystem::path& model) {
    std::vector<double> runs;
    for (int i = 0; i < 6; ++i) {
        const auto start = Clock::now();
        const auto kind = versari::transcription::inspect_model_file(model);
        runs.push_back(ms_since(start));
        if (!kind) {
            std::fprintf(stderr, "%s: %s\n", model.c_str(), kind.error().c_str());
            std::exit(1);
        }
    }
    std::sort(runs.begin() + 1, runs.end());
    return runs[3];
}

bool pin_to_cpu0(cpu_set_t& previous) {
    if (sched_getaffinity(0, sizeof previous, &previous) != 0) {
        return false;
    }
    cpu_set_t only0;
    CPU_ZERO(&only0);
    CPU_SET(0, &only0);
    return sched_setaffinity(0, sizeof only0, &only0) == 0;
}

}  // namespace

int main() {
    // whisper.cpp's own lines, other than warnings and errors, would bury the figures.
    versari::transcription::install_whisper_log_forwarding();
    const auto dir = fixtures_dir();
    const auto silero = dir / "models/ggml-silero-v5.1.2.bin";
    const auto whisper = dir / "models/for-tests-ggml-tiny.en.bin";
    const auto clip = dir / "audio/jfk.wav";
    for (const auto& path : {silero, whisper, clip}) {
        if (!std::filesystem::exists(path)) {
            std::printf("skipped: fixture not found: %s (set VERSARI_FIXTURES)\n", path.c_str());
            return 0;
        }
    }
    const auto audio = versari::testing::read_pcm16_mono_wav(clip.string());
    if (!audio) {
        std::fprintf(stderr, "cannot read %s\n", clip.c_str());
        return 1;
    }
    const double clip_seconds = static_cast<double>(audio->size()) / 16000.0;
    double load = 0;
    if (std::FILE* loadavg = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(loadavg, "%lf", &load) != 1) {
            load = 0;
        }
        std::fclose(loadavg);
    }
    // Figures are only comparable with the targets on an otherwise idle machine.
    std::printf("cpus=%u load_average_1min=%.2f clip_seconds=%.2f\n", std::thread::hardware_concurrency(),
                load, clip_seconds);

    // The live detector runs one thread; four are kept for comparison.
    report("silero_process_ms_per_frame_1_thread", silero_frame_ms(silero, 1, *audio), 0.3);
    report("silero_process_ms_per_frame_4_threads", silero_frame_ms(silero, 4, *audio), 0.3);
    cpu_set_t previous;
    if (pin_to_cpu0(previous)) {
        report("silero_process_ms_per_frame_1_thread_cpu0", silero_frame_ms(silero, 1, *audio), 0.25);
        report("silero_process_ms_per_frame_4_threads_cpu0", silero_frame_ms(silero, 4, *audio), 0);
        sched_setaffinity(0, sizeof previous, &previous);
    } else {
        std::printf("silero_cpu0=unavailable\n");
    }

    // The check walks headers and seeks over weights: a model of the small model's shape (about 480 MB,
    // written sparse) costs what its vocabulary and tensor headers cost, not its size.
    report("inspect_model_file_ms_tiny_test_model", inspect_ms(whisper), 0);
    report("inspect_model_file_ms_silero", inspect_ms(silero), 0);
    {
        std::ifstream in(whisper, std::ios::binary);
        const std::vector<char> header{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        const auto small = std::filesystem::temp_directory_path() /
                           ("versari-bench-small-" + std::to_string(::getpid()) + ".bin");
        versari::testing::write_whisper_model(
            small, header,
            {.audio_ctx = 1500, .state = 768, .heads = 12, .layers = 12, .text_ctx = 448, .ftype = 1});
        std::printf("small_shape_bytes=%ju\n",
                    static_cast<std::uintmax_t>(std::filesystem::file_size(small)));
        report("inspect_model_file_ms_small_shape", inspect_ms(small), 50);
        std::filesystem::remove(small);
    }

    const auto load_start = Clock::now();
    auto engine = WhisperEngine::load(whisper);
    if (!engine) {
        std::fprintf(stderr, "%s\n", engine.error().c_str());
        return 1;
    }
    report("whisper_load_ms", ms_since(load_start), 0);

    const auto run_rtf = [&] {
        const auto start = Clock::now();
        const auto result = engine->transcribe_chunk(*audio, "en", 4);
        const double seconds = ms_since(start) / 1000.0;
        if (!result) {
            std::fprintf(stderr, "%s\n", result.error().c_str());
            std::exit(1);
        }
        return seconds / clip_seconds;
    };
    report("transcribe_chunk_rtf_cold_4_threads", run_rtf(), 0);
    std::vector<double> warm;
    for (int i = 0; i < 5; ++i) {
        warm.push_back(run_rtf());
    }
    std::sort(warm.begin(), warm.end());
    report("transcribe_chunk_rtf_warm_median_4_threads", warm[2], 0.1);
    return 0;
}
