/*
 * Turns captured audio into utterances and has them transcribed. One loop drains the ring in
 * chunks, recuts them into frames and gives every frame to a voice detector, whose decision opens,
 * extends or ends an utterance in a single rolling buffer. Inference is called from inside that
 * loop: partial runs while speech goes on, a final run when an utterance ends with enough audio,
 * grows to the forced cut or is interrupted by the stop. An utterance that ends too short is held
 * for a while, so that speech after a brief pause continues it under the same id.
 */
#include "transcription/pipeline.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <spdlog/spdlog.h>

#include "transcription/frame_cutter.h"
#include "transcription/inference.h"
#include "transcription/rolling_buffer.h"
#include "transcription/silero_vad.h"

namespace versari::transcription {
namespace {

using std::chrono::steady_clock;

// Two measures are kept apart: what the buffer holds, which includes pre-roll and silence, and the
// speech count, which grows only with frames the detector calls speech.
constexpr std::uint64_t kPartialMinimum = 24'000;    // 1.5 s in the buffer
constexpr std::uint64_t kHeldMinimumSpeech = 8'000;  // 0.5 s of speech frames
constexpr std::uint64_t kForcedCut = 480'000;        // 30 s
constexpr std::uint64_t kHoldExpiryMs = 2'000;
constexpr std::uint64_t kDiagnosticsSpacingMs = 1'000;
constexpr std::uint64_t kLevelSpacingMs = 100;  // ten a second: a meter that moves, a page not flooded
constexpr auto kIdleSleep = std::chrono::milliseconds(10);
// Once Stop is asked, a final run may take this long before it is given up, so that Stop answers in time
// whatever the machine or the settings; a partial run is given up at once. Far above a final of 30 s of
// speech on a busy machine (the test model alone takes over 15 s there), far below a run gone wrong.
constexpr auto kFinalRunBoundAtStop = std::chrono::seconds(60);

std::shared_ptr<spdlog::logger> pipeline_log() {
    return spdlog::default_logger()->clone("versari::transcription::pipeline");
}

}  // namespace

// Silero is used only when the settings ask for it, a model path is given and the model loads;
// otherwise EnergyVad is returned, so the caller gets a detector either way. The fallback text
// stays empty when Silero was not asked for.
DetectorChoice choose_detector(const WhisperConfigDto& config,
                               const std::optional<std::filesystem::path>& silero_model_path) {
    const LiveSettings settings = derive_live_settings(config);
    std::optional<std::string> fallback;
    if (settings.vad_engine == VadEngineChoice::Silero) {
        if (silero_model_path) {
            auto silero = SileroVad::create(*silero_model_path, silero_params(config));
            if (silero) {
                pipeline_log()->info("[pipeline] VAD engine: Silero ({})", silero_model_path->string());
                return {std::move(silero.value()), std::nullopt};
            }
            pipeline_log()->warn("[pipeline] Silero init failed; falling back to EnergyVad: {}",
                                 silero.error());
            fallback = silero.error();
        } else {
            pipeline_log()->warn(
                "[pipeline] vadEngine='silero' but no Silero model file is available; falling back to "
                "EnergyVad.");
            fallback = "no Silero model file is available";
        }
    }
    pipeline_log()->info("[pipeline] VAD engine: EnergyVad (silence_threshold_ms={})",
                         settings.silence_threshold_ms);
    return {std::make_unique<EnergyVad>(settings.silence_threshold_ms), std::move(fallback)};
}

namespace {

// Between frames the loop is idle, in speech (in_speech_) or holding a short utterance (held_),
// never the last two at once. It keeps a reference to the inputs, which must outlive it.
class Loop {
  public:
    // The initialisers rely on the order in which the members are declared: clock_ may bind to
    // system_clock_, cutter_ needs chunk_, and diagnostics_ looks at the detector really in use,
    // so a fallback to EnergyVad turns diagnostics off. chunk_ is at least 1 because with 0 the
    // inner loop in run would never end.
    Loop(PipelineInputs& inputs, PipelineSeams& seams)
        : in_(inputs),
          clock_(seams.clock != nullptr ? *seams.clock : system_clock_),
          settings_(derive_live_settings(inputs.config)),
          chunk_(static_cast<std::size_t>(
              std::max<std::uint64_t>(chunk_samples(inputs.config, inputs.device_rate), 1))),
          cutter_(inputs.device_rate, chunk_),
          buffer_(settings_.rolling_buffer_samples),
          detector_(seams.detector ? std::move(seams.detector)
                                   : choose_detector(inputs.config, inputs.silero_model_path).detector),
          detector_name_(detector_->name()),
          diagnostics_(settings_.debug_overlay && detector_name_ == "silero") {
        const auto now = clock_.mono_now();
        last_diagnostics_ = now;
        last_level_ = now;
        utterance_start_ = now;
        last_partial_end_ = now;
        // Less than one chunk is left over from a pass and the next read asks for at most four, so
        // five chunks are room enough.
        pending_.reserve(chunk_ * 5);
    }

    void run() {
        // The stop is looked at once per pass, so up to four chunks, and an inference they start,
        // may still be handled after it fires.
        while (!in_.stop_requested()) {
            const std::size_t available = in_.ring.occupancy();
            if (available == 0) {
                std::this_thread::sleep_for(kIdleSleep);
                continue;
            }
            in_.ring.read(std::min(available, chunk_ * 4), pending_);
            warn_about_drops();
            std::size_t offset = 0;
            while (pending_.size() - offset >= chunk_) {
                cutter_.push_chunk(std::span<const float>(pending_.data() + offset, chunk_),
                                   [this](std::span<const float> frame) { handle_frame(frame); });
                offset += chunk_;
            }
            // The tail shorter than a chunk stays at the front and is completed by the next read.
            pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(offset));
        }
        flush();
    }

  private:
    void handle_frame(std::span<const float> frame) {
        // Outside speech the latest samples are kept, oldest dropped first. This comes before the
        // detector is asked, so with pre-roll on, the frame that starts speech is already in it
        // and start_speech does not push it separately.
        if (!in_speech_ && settings_.pre_roll_samples > 0) {
            for (const float sample : frame) {
                if (pre_roll_.size() >= settings_.pre_roll_samples) pre_roll_.pop_front();
                pre_roll_.push_back(sample);
            }
        }

        switch (detector_->process(frame)) {
            case VadDecision::Speech:
                if (in_speech_) {
                    buffer_.push(frame);
                } else {
                    start_speech();
                }
                after_speech_frame();
                break;
            case VadDecision::Silence:
                if (in_speech_) {
                    buffer_.push(frame);
                    // With a post-roll of 3, SpeechEnd sets the counter to 3, the next three
                    // silent frames are still buffered, and the third ends the utterance. Speech
                    // in between sets the counter to 0, and the utterance goes on.
                    if (post_roll_left_ > 0 && --post_roll_left_ == 0) end_utterance();
                } else if (held_ && held_since_ &&
                           whole_millis_between(*held_since_, clock_.mono_now()) >= kHoldExpiryMs) {
                    // The hold has expired. An utterance with 9,600 speech samples gets its final
                    // run; one with 4,000 is below the 8,000 needed and is dropped without a
                    // result. The run must come before the clear, since it reads the buffer.
                    if (speech_samples_ >= kHeldMinimumSpeech) infer(true);
                    buffer_.clear();
                    held_ = false;
                    held_since_.reset();
                    speech_samples_ = 0;
                }
                break;
            case VadDecision::SpeechEnd:
                if (in_speech_) {
                    send_edge(VadEdge::SpeechEnd);
                    if (settings_.post_roll_frames > 0) {
                        post_roll_left_ = settings_.post_roll_frames;
                    } else {
                        end_utterance();
                    }
                }
                break;
        }
        send_diagnostics();
        send_level(frame);
    }

    // Opens a new utterance or resumes the held one. A resumed utterance keeps its id, start time,
    // buffer and speech count, so two short bursts can together reach the minimum for a result.
    void start_speech() {
        if (held_) {
            // The held utterance resumes; what was heard during the pause is not added.
            held_since_.reset();
        } else {
            utterance_start_ = clock_.mono_now();
            utterance_id_ = new_uuid_v4();
            buffer_.clear();
            const std::vector<float> pre(pre_roll_.begin(), pre_roll_.end());
            buffer_.push(pre);
            speech_samples_ = 0;
            warned_drops_ = false;
        }
        // Emptied in both cases, so audio from before this utterance cannot be put in front of a
        // later one.
        pre_roll_.clear();
        send_edge(VadEdge::SpeechStart);
        held_ = false;
        in_speech_ = true;
    }

    // Runs after each speech frame, including the one that opened the utterance. It closes an
    // utterance that has grown too long, or else counts the frame and starts a partial run when
    // one is due.
    void after_speech_frame() {
        if (buffer_.filled() >= kForcedCut) {
            infer(true);
            buffer_.clear();
            pre_roll_.clear();
            // The detector starts afresh along with the loop's own state; the next speech frame
            // then goes through start_speech.
            detector_->reset();
            close_utterance();
            held_ = false;
            held_since_.reset();
            // The next utterance starts over: a new id and its own count of speech.
            speech_samples_ = 0;
            post_roll_left_ = 0;
            return;
        }
        speech_samples_ += FrameCutter::kFrame;
        if (buffer_.filled() >= kPartialMinimum) {
            const auto now = clock_.mono_now();
            const std::uint64_t since = whole_millis_between(last_partial_end_, now);
            // Partials are spaced from the end of the previous one, by the configured interval or
            // by that run's duration plus 200 ms, whichever is longer. With an interval of 500 ms
            // and a run of 900 ms, the next waits 1,100 ms, so a slow machine still gets time to
            // drain the ring.
            const std::uint64_t spacing = std::max<std::uint64_t>(
                settings_.partial_emit_interval_ms,
                static_cast<std::uint64_t>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(last_partial_duration_).count()) +
                    200);
            if (since >= spacing) {
                const auto started = clock_.mono_now();
                infer(false);
                last_partial_duration_ = clock_.mono_now() - started;
                last_partial_end_ = clock_.mono_now();
            }
        }
        post_roll_left_ = 0;
    }

    // Below 24,000 buffered samples the utterance is held rather than transcribed: buffer, id and
    // speech count stay as they are for start_speech to resume or for the hold to expire.
    void end_utterance() {
        if (buffer_.filled() < kPartialMinimum) {
            held_ = true;
            held_since_ = clock_.mono_now();
        } else {
            infer(true);
            buffer_.clear();
            held_ = false;
            held_since_.reset();
            speech_samples_ = 0;
        }
        pre_roll_.clear();
        close_utterance();
    }

    void close_utterance() {
        in_speech_ = false;
        post_roll_left_ = 0;
    }

    // An utterance cut short by the stop is kept when it holds enough speech, open or held alike, so the
    // words said just before Stop reach the page.
    void flush() {
        // run gets here only after a stop request, so a final run started here is under the time
        // bound in infer. A held utterance needs only the speech test, because end_utterance holds
        // nothing that reached kPartialMinimum.
        if (in_speech_) {
            if (buffer_.filled() >= kPartialMinimum || speech_samples_ >= kHeldMinimumSpeech) infer(true);
        } else if (held_) {
            if (speech_samples_ >= kHeldMinimumSpeech) infer(true);
        }
    }

    // The bound is measured from the start of the run, not from the stop: a final run already 50 s
    // old when Stop comes has 10 s left. It uses the real steady clock rather than clock_, so a
    // stepped test clock does not affect it.
    void infer(bool final) {
        const auto started = steady_clock::now();
        const std::function<bool()> abort = [this, final, started] {
            if (!in_.stop_requested()) return false;
            return !final || steady_clock::now() - started > kFinalRunBoundAtStop;
        };
        run_inference(buffer_, utterance_id_, utterance_start_, settings_.language, settings_.threads,
                      in_.engine, *in_.events, final, clock_, abort);
    }

    void send_edge(VadEdge edge) {
        send_event(*in_.events, VadEvent{edge, unix_millis(clock_.wall_now()), 1.0F, detector_name_});
    }

    void send_diagnostics() {
        if (!diagnostics_) return;
        const auto now = clock_.mono_now();
        if (whole_millis_between(last_diagnostics_, now) < kDiagnosticsSpacingMs) return;
        const std::optional<float> p = detector_->last_probability();
        // Returns without moving last_diagnostics_, so the next frame tries again instead of
        // waiting another second.
        if (!p) return;
        send_event(*in_.events, SileroDiagnosticEvent{*p, std::string(detector_->state_name()),
                                                      detector_name_, unix_millis(clock_.wall_now())});
        last_diagnostics_ = now;
    }

    // Sends the root mean square of all samples since the last level event, in speech and silence
    // alike. Frames are summed even when no event is due, so none is missing from the average.
    void send_level(std::span<const float> frame) {
        for (const float sample : frame) level_sum_ += static_cast<double>(sample) * sample;
        level_samples_ += frame.size();
        const auto now = clock_.mono_now();
        if (whole_millis_between(last_level_, now) < kLevelSpacingMs) return;
        const double rms = std::sqrt(level_sum_ / static_cast<double>(level_samples_));
        // Float samples may go beyond full scale, so the level is capped at 1.
        send_event(*in_.events,
                   InputLevelEvent{static_cast<float>(std::min(rms, 1.0)), unix_millis(clock_.wall_now())});
        last_level_ = now;
        level_sum_ = 0.0;
        level_samples_ = 0;
    }

    // The capture callback cannot log; the loop reports what it dropped, once per utterance.
    void warn_about_drops() {
        const std::uint64_t dropped = in_.ring.take_dropped();
        if (dropped == 0 || warned_drops_) return;
        // Cleared only when a new utterance starts; resuming a held one does not allow a second
        // warning.
        warned_drops_ = true;
        pipeline_log()->warn("[pipeline] capture ring full; {} samples dropped", dropped);
    }

    PipelineInputs& in_;
    SystemClock system_clock_;
    const Clock& clock_;
    LiveSettings settings_;
    std::size_t chunk_;
    FrameCutter cutter_;
    RollingBuffer buffer_;
    std::unique_ptr<Vad> detector_;
    std::string detector_name_;
    bool diagnostics_;

    std::vector<float> pending_;
    std::deque<float> pre_roll_;
    bool in_speech_ = false;
    bool held_ = false;
    std::optional<steady_clock::time_point> held_since_;
    std::uint64_t post_roll_left_ = 0;
    std::uint64_t speech_samples_ = 0;
    std::string utterance_id_;
    steady_clock::time_point utterance_start_;
    steady_clock::time_point last_partial_end_;
    steady_clock::duration last_partial_duration_{};
    steady_clock::time_point last_diagnostics_;
    steady_clock::time_point last_level_;
    double level_sum_ = 0.0;
    std::size_t level_samples_ = 0;
    bool warned_drops_ = false;
};

}  // namespace

// The inputs are taken by value and live in this call until the loop has returned, which keeps
// Loop's reference to them valid.
void run_pipeline(PipelineInputs inputs, PipelineSeams seams) {
    Loop loop(inputs, seams);
    loop.run();
}

}  // namespace versari::transcription
