// Live transcription end to end on a machine without a microphone: espeak-ng phrases 3 s apart, played at
// 48 kHz through the file input into the real capture, resampler, detectors and whisper.cpp test model.
// Prints name=value lines with their targets.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include "transcription/audio_capture.h"
#include "transcription/file_audio_input.h"
#include "transcription/pipeline.h"
#include "transcription/session.h"

namespace {

namespace fs = std::filesystem;
using namespace versari::transcription;
using Clock = std::chrono::steady_clock;

// Clips are made or converted to this rate in mono, so a sample index divided by it is a time in
// seconds.
constexpr std::uint32_t kRate = 48'000;

// An empty VERSARI_FIXTURES counts as unset and falls back to the path built in at compile time.
fs::path fixtures() {
    const char* env = std::getenv("VERSARI_FIXTURES");
    return env != nullptr && *env != '\0' ? fs::path(env) : fs::path(VERSARI_FIXTURES_DEFAULT);
}

// CPU time of the whole process, summed over its threads, so inference workers count and a run can
// exceed 100% of one core.
double cpu_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Phrases with 3 s of silence after each; `ends` holds where each phrase's speech stops, in seconds.
struct Speech {
    AudioClip clip;
    // Counted from the start of the clip at normal pace, in the order of the phrases; `delays`
    // relies on that order.
    std::vector<double> ends;
};

// Gives nullopt as soon as one espeak-ng command fails. A count above six starts the phrases over:
// with 8, the last two repeat the first two.
std::optional<Speech> make_speech(const fs::path& dir, int count) {
    const char* phrases[] = {"the quick brown fox jumps over the lazy dog",
                             "please write this line down",
                             "a melody that stays with you",
                             "we sing it louder every night",
                             "under the city lights again",
                             "hold on to the chorus now"};
    Speech speech;
    speech.clip = silence_clip(1.0, kRate, 1);
    for (int i = 0; i < count; ++i) {
        const fs::path wav = dir / ("phrase" + std::to_string(i) + ".wav");
        const std::string command =
            "espeak-ng -w '" + wav.string() + "' '" + phrases[i % 6] + "' >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0) return std::nullopt;
        const AudioClip phrase = convert_clip(read_wav(wav), kRate, 1);
        // Read before the phrase is joined on, so it is the phrase's offset in the clip: 1.0 s for
        // the first one, after the leading silence.
        const double start = speech.clip.seconds();
        // The last sample louder than 0.02 marks the end of speech, so the quiet tail of the
        // synthesized file is not counted as speech. In a phrase starting at 1.0 s, a last loud
        // sample at index 96,000 gives an end of 3.0 s. If no sample is that loud, the end equals
        // the start.
        std::size_t last = 0;
        for (std::size_t s = 0; s < phrase.samples.size(); ++s) {
            if (std::fabs(phrase.samples[s]) > 0.02F) last = s;
        }
        speech.ends.push_back(start + static_cast<double>(last) / kRate);
        speech.clip = join_clips({speech.clip, phrase, silence_clip(3.0, kRate, 1)});
    }
    return speech;
}

// Speech-end edges and final events with the time they arrived, and each final's inference time.
class TimedSink final : public EventSink {
  public:
    struct Final {
        Clock::time_point at;
        double processing_ms;
    };
    std::optional<std::string> emit(const TranscriptionEvent& event) override {
        // Taken before the lock, so waiting for the mutex does not add to the measured delay.
        const auto now = Clock::now();
        const std::lock_guard guard(mutex_);
        if (const auto* final = std::get_if<FinalEvent>(&event)) {
            finals_.push_back(Final{now, static_cast<double>(final->processing_ms)});
        } else if (const auto* edge = std::get_if<VadEvent>(&event);
                   edge != nullptr && edge->event_type == VadEdge::SpeechEnd) {
            ends_.push_back(now);
        }
        return std::nullopt;
    }
    std::vector<Final> finals() const {
        const std::lock_guard guard(mutex_);
        return finals_;
    }
    std::vector<Clock::time_point> ends() const {
        const std::lock_guard guard(mutex_);
        return ends_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<Final> finals_;
    std::vector<Clock::time_point> ends_;
};

struct RunResult {
    std::vector<TimedSink::Final> finals;
    std::vector<Clock::time_point> ends;
    Clock::time_point start;
    double cpu = 0.0;
    double audio_seconds = 0.0;
    std::string log;
};

RunResult play(const AudioClip& clip, double pace, const WhisperConfigDto& config,
               const SharedSpeechEngine& engine, const std::optional<fs::path>& silero) {
    // The log sink keeps a reference to this stream, so it must outlive the logger installed
    // below.
    std::ostringstream log_text;
    auto previous = spdlog::default_logger();
    // The default logger is process-wide; replacing it for the run collects the lines that main
    // later searches for dropped audio.
    spdlog::set_default_logger(std::make_shared<spdlog::logger>(
        "bench", std::make_shared<spdlog::sinks::ostream_sink_mt>(log_text)));

    FileAudioOptions options;
    options.clip = clip;
    options.pace = pace;
    options.silence_after = false;
    FileAudioInput input(std::move(options));
    auto sink = std::make_shared<TimedSink>();
    auto stop = std::make_shared<std::atomic<bool>>(false);

    RunResult result;
    const double cpu_before = cpu_seconds();
    // Phrase ends are counted from this moment, so time spent opening the capture shows up as
    // delay.
    result.start = Clock::now();
    auto capture = AudioCapture::open(input, std::nullopt);
    PipelineInputs inputs{
        *capture->take_reader(),        capture->sample_rate(), config, engine, silero, sink,
        [stop] { return stop->load(); }};
    // The thread moves from `inputs` through a reference: nothing may use it afterwards, and the
    // join has to come before this function returns.
    std::thread loop([&inputs] { run_pipeline(std::move(inputs)); });
    input.wait_until_played(std::chrono::seconds(600));
    // Leaves the loop a moment to work through the last audio before it is told to stop.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    stop->store(true);
    loop.join();
    // Read after the join, so the work the loop still did while stopping is included.
    result.cpu = cpu_seconds() - cpu_before;
    result.audio_seconds = clip.seconds();
    result.finals = sink->finals();
    result.ends = sink->ends();
    // Restored before the text is read and before the stream goes away, so later log lines do not
    // reach it.
    spdlog::set_default_logger(previous);
    result.log = log_text.str();
    return result;
}

// Nearest-rank percentile on a sorted copy. With 8 values, 0.5 gives index ceil(4) - 1 = 3, the
// fourth smallest, and 0.95 gives index 7, the largest. No values give NAN, which is printed as
// such.
double percentile(std::vector<double> values, double p) {
    if (values.empty()) return NAN;
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(std::ceil(p * static_cast<double>(values.size())) - 1);
    return values[std::min(index, values.size() - 1)];
}

double millis(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Where the time from the end of each phrase to its final goes: the detector's edge beyond its designed
// delay (the loop busy with a partial, or behind), the final's inference, and what lies between the edge
// and the final besides the inference (the post-roll, 210 ms with Silero, when the loop keeps up).
struct Delays {
    // Example for Silero, designed for 704 + 210 ms: an edge at 720 ms and a final at 1,100 ms
    // with 150 ms of inference give 186 here, 16 for the detector, 150 for inference and 230 after
    // the edge. The first figure therefore still contains the inference.
    std::vector<double> beyond_design;
    std::vector<double> detector_beyond_design;
    std::vector<double> inference;
    std::vector<double> after_edge;
};

// Phrases and their finals are paired in order, so a final that comes late is not taken for the next
// phrase's.
Delays delays(const RunResult& run, const Speech& speech, double pace, double detector_ms,
              double post_roll_ms) {
    Delays out;
    // Both cursors only move forward, so an edge or a final is used for one phrase at most.
    auto edge = run.ends.begin();
    auto next = run.finals.begin();
    for (const double end : speech.ends) {
        // Clip time becomes wall time: at pace 5, a phrase ending at 10 s is over 2 s after the
        // start.
        const auto spoken_end = run.start + std::chrono::duration_cast<Clock::duration>(
                                                std::chrono::duration<double>(end / pace));
        // Edges and finals from before the phrase ended, such as those of a pause inside it, are
        // passed over.
        edge = std::find_if(edge, run.ends.end(), [&](Clock::time_point t) { return t > spoken_end; });
        next = std::find_if(next, run.finals.end(),
                            [&](const TimedSink::Final& f) { return f.at > spoken_end; });
        // Later phrases end later still, so none of them could find a final either.
        if (next == run.finals.end()) break;
        out.beyond_design.push_back(millis(next->at - spoken_end) - detector_ms - post_roll_ms);
        out.inference.push_back(next->processing_ms);
        // An edge that came after this final is left for the next phrase, so the two edge lists
        // can be shorter than the others.
        if (edge != run.ends.end() && *edge < next->at) {
            out.detector_beyond_design.push_back(millis(*edge - spoken_end) - detector_ms);
            out.after_edge.push_back(millis(next->at - *edge) - next->processing_ms);
            ++edge;
        }
        ++next;
    }
    return out;
}

}  // namespace

int main() {
    const fs::path model = fixtures() / "models" / "for-tests-ggml-tiny.en.bin";
    const fs::path silero = fixtures() / "models" / "ggml-silero-v5.1.2.bin";
    if (!fs::exists(model) || !fs::exists(silero)) {
        std::printf("bench_live: skipped, fixtures not found in %s\n", fixtures().c_str());
        return 0;
    }
    const fs::path dir = fs::temp_directory_path() / ("versari-bench-live-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::optional<Speech> speech = make_speech(dir, 8);
    // The clip is in memory by now; removing the folder before the check also cleans up after a
    // failed synthesis.
    fs::remove_all(dir);
    if (!speech) {
        std::printf("bench_live: skipped, espeak-ng is not available\n");
        return 0;
    }
    auto loaded = load_whisper_engine(model, std::nullopt);
    if (!loaded) {
        std::printf("bench_live: model did not load: %s\n", loaded.error().c_str());
        return 1;
    }
    // Loaded once and shared by the runs, so loading is in none of their CPU figures.
    const SharedSpeechEngine engine = share_engine(std::move(loaded).value());

    WhisperConfigDto energy;
    // Has to match the 1800 ms detector delay of the energy case below, which is subtracted from
    // its measured delays.
    energy.silence_threshold_ms = 1800;
    WhisperConfigDto with_silero;
    with_silero.vad_engine = "silero";

    double load[1] = {0.0};
    getloadavg(load, 1);
    // Figures from a busy machine overstate delay and CPU: whisper.cpp's threads spin while they wait.
    std::printf("load_average=%.1f cores=%u\n", load[0], std::thread::hardware_concurrency());
    std::printf("audio_seconds=%.1f phrases=%zu rate=%u\n", speech->clip.seconds(), speech->ends.size(),
                kRate);
    struct Case {
        const char* name;
        WhisperConfigDto config;
        // Designed delays in milliseconds; `delays` subtracts them, so a change in detector timing
        // must be carried over here.
        double detector_ms;
        double post_roll_ms;
    };
    const Case cases[] = {{"silero", with_silero, 704.0, 210.0}, {"energy", energy, 1800.0, 0.0}};
    const AudioClip idle = silence_clip(20.0, kRate, 1);
    for (const Case& c : cases) {
        const RunResult run = play(speech->clip, 1.0, c.config, engine, silero);
        const Delays d = delays(run, *speech, 1.0, c.detector_ms, c.post_roll_ms);
        // Counts the phrases paired with a final, not the finals that arrived.
        std::printf("%s_finals=%zu of %zu phrases\n", c.name, d.beyond_design.size(), speech->ends.size());
        std::printf("%s_final_delay_beyond_design_p50_ms=%.0f\n", c.name, percentile(d.beyond_design, 0.5));
        std::printf("%s_final_delay_beyond_design_p95_ms=%.0f target<=300\n", c.name,
                    percentile(d.beyond_design, 0.95));
        std::printf("%s_detector_edge_beyond_design_p50_ms=%.0f p95_ms=%.0f\n", c.name,
                    percentile(d.detector_beyond_design, 0.5), percentile(d.detector_beyond_design, 0.95));
        std::printf("%s_final_inference_p50_ms=%.0f p95_ms=%.0f\n", c.name, percentile(d.inference, 0.5),
                    percentile(d.inference, 0.95));
        std::printf("%s_edge_to_final_besides_inference_p50_ms=%.0f p95_ms=%.0f\n", c.name,
                    percentile(d.after_edge, 0.5), percentile(d.after_edge, 0.95));
        std::printf("%s_speech_cpu_per_audio_second=%.2f%% of a core\n", c.name,
                    100.0 * run.cpu / run.audio_seconds);
        // Drops are recognised by the text of the log message; rewording it in the capture code
        // would make this report "none".
        std::printf("%s_ring_drops=%s\n", c.name,
                    run.log.find("capture ring full") != std::string::npos ? "yes" : "none");

        // Silence alone shows what listening costs when there is no speech to transcribe.
        const RunResult quiet = play(idle, 1.0, c.config, engine, silero);
        std::printf("%s_idle_cpu_per_audio_second=%.2f%% of a core target<=%s\n", c.name,
                    100.0 * quiet.cpu / quiet.audio_seconds, std::string(c.name) == "energy" ? "1%" : "5%");
    }

    // At five times the pace, 240,000 samples arrive per second. Only the ring is judged here, not
    // the delays.
    const RunResult fast = play(speech->clip, 5.0, with_silero, engine, silero);
    const bool dropped = fast.log.find("capture ring full") != std::string::npos;
    std::printf("silero_5x_pace_ring_drops=%s target=none\n", dropped ? "yes" : "none");
    getloadavg(load, 1);
    std::printf("load_average_at_end=%.1f\n", load[0]);
    return 0;
}
