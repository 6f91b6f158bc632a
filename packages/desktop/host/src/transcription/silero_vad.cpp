/*
 * Turns a stream of audio frames into speech, silence and speech-end decisions. process() queues
 * samples in pending_, cuts them into fixed windows, gets a probability for each from source_ and
 * hands it to step(), a four-state machine whose decision goes back to the caller. The queue, the
 * state machine and the model all remember earlier audio, so frames must arrive in order, and
 * reset() belongs between unrelated recordings. SileroModel owns the whisper.cpp context and turns
 * its failures and exceptions into failed Results.
 */
#include "transcription/silero_vad.h"

#include <climits>
#include <mutex>

#include <whisper.h>

#include "transcription/logging.h"
#include "transcription/model_file.h"
#include "transcription/text.h"

namespace versari::transcription {
namespace {

// One thread: a 32 ms window is a graph of many tiny operations, and ggml starts fresh worker threads
// for each window that spin in a barrier after every operation. With four threads that spinning cost
// tens of milliseconds of CPU per window on an otherwise idle machine and stalled whenever another
// process held a core; one thread computes a window in a fraction of a millisecond and never waits.
constexpr int kSileroThreads = 1;
constexpr std::size_t kPendingCapacity = 2048;
constexpr std::uint64_t kWindowMs = 32;

// Rounds up to whole windows and never gives zero: 100 ms is (100 + 31) / 32 = 4 windows, 0 ms is
// 1. Widening to 64 bits first keeps the addition from wrapping for values near the 32-bit
// maximum.
std::uint64_t windows_for(std::uint32_t ms) {
    const std::uint64_t windows = (std::uint64_t{ms} + kWindowMs - 1) / kWindowMs;
    return windows == 0 ? 1 : windows;
}

// Rethrows the exception being handled to learn its type, so it may be called only from inside a
// catch block; with no current exception the bare throw would terminate the process.
std::string describe_exception() {
    try {
        throw;
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "unknown error";
    }
}

// A path is a string of bytes that need not be UTF-8, so it is repaired before it enters the
// message.
std::string load_failure(const std::filesystem::path& path, const std::string& why) {
    return "Failed to load Silero VAD model '" + to_displayable_utf8(path.string()) + "': " + why;
}

void log_callback(ggml_log_level level, const char* text, void* /*user_data*/) {
    forward_whisper_log(static_cast<int>(level), text);
}

}  // namespace

void SileroModel::Free::operator()(whisper_vad_context* context) const { whisper_vad_free(context); }

SileroModel::SileroModel(std::unique_ptr<whisper_vad_context, Free> context) : context_(std::move(context)) {}

Result<std::unique_ptr<SileroModel>> SileroModel::load(const std::filesystem::path& path, int threads) {
    const auto kind = inspect_model_file(path);
    if (!kind) {
        return fail(load_failure(path, kind.error()));
    }
    if (kind.value() != ModelFileKind::Silero) {
        return fail(load_failure(path, "not a Silero voice-activity model (a Whisper speech model?)"));
    }
    try {
        // Starts from the library's defaults and overrides only the thread count and the device:
        // inference stays on the CPU.
        whisper_vad_context_params params = whisper_vad_default_context_params();
        params.n_threads = threads;
        params.use_gpu = false;
        params.gpu_device = 0;
        // The context is owned from the moment it exists, so an early return or an exception below
        // still frees it.
        std::unique_ptr<whisper_vad_context, Free> context(
            whisper_vad_init_from_file_with_params(path.c_str(), params));
        if (!context) {
            return fail(load_failure(path, "whisper.cpp could not read the model"));
        }
        // whisper.cpp leaves the recurrent state as allocated; start from silence.
        whisper_vad_reset_state(context.get());
        // The constructor is private, which std::make_unique cannot reach, hence the plain new.
        return std::unique_ptr<SileroModel>(new SileroModel(std::move(context)));
    } catch (...) {
        return fail(load_failure(path, describe_exception()));
    }
}

Result<float> SileroModel::detect(std::span<const float> window) {
    try {
        // The resetting call would forget the speech heard so far on every window.
        if (!whisper_vad_detect_speech_no_reset(context_.get(), window.data(),
                                                static_cast<int>(window.size()))) {
            return fail("whisper_vad_detect_speech failed");
        }
        // The newest probability is the last one in the context's array. If the call produced
        // none, the window counts as probability 0, which is silence, and not as an error.
        const int count = whisper_vad_n_probs(context_.get());
        const float* probs = whisper_vad_probs(context_.get());
        return count > 0 && probs != nullptr ? probs[count - 1] : 0.0F;
    } catch (...) {
        return fail(describe_exception());
    }
}

void SileroModel::reset() { whisper_vad_reset_state(context_.get()); }

Result<std::vector<float>> SileroModel::probabilities(std::span<const float> samples) {
    // whisper.cpp takes the sample count as an int; a larger size would be changed by the cast
    // below.
    if (samples.size() > static_cast<std::size_t>(INT_MAX)) {
        return fail("too many samples");
    }
    try {
        // Shares the recurrent state with detect(): a stream being fed through the same object
        // loses its history here.
        whisper_vad_reset_state(context_.get());
        if (!whisper_vad_detect_speech_no_reset(context_.get(), samples.data(),
                                                static_cast<int>(samples.size()))) {
            return fail("whisper_vad_detect_speech failed");
        }
        const int count = whisper_vad_n_probs(context_.get());
        const float* probs = whisper_vad_probs(context_.get());
        std::vector<float> out;
        if (count > 0 && probs != nullptr) {
            // Copied because the array belongs to the context and does not outlast it.
            out.assign(probs, probs + count);
        }
        // The clip just scored must not influence the next window given to detect().
        whisper_vad_reset_state(context_.get());
        return out;
    } catch (...) {
        return fail(describe_exception());
    }
}

std::string_view silero_state_name(SileroState state) {
    switch (state) {
        case SileroState::Idle:
            return "idle";
        case SileroState::SpeakingMaybe:
            return "speaking_maybe";
        case SileroState::Speaking:
            return "speaking";
        case SileroState::TrailingSilence:
            return "trailing_silence";
    }
    // Reached only by a value that is none of the enumerators.
    return "idle";
}

Result<std::unique_ptr<SileroVad>> SileroVad::create(const std::filesystem::path& model_path,
                                                     const SileroParams& params) {
    // Comes before the load so that messages whisper.cpp prints while reading the model are
    // forwarded too.
    install_whisper_log_forwarding();
    auto model = SileroModel::load(model_path, kSileroThreads);
    if (!model) {
        return fail(model.error());
    }
    return std::make_unique<SileroVad>(std::move(model).value(), params);
}

SileroVad::SileroVad(std::unique_ptr<SpeechProbabilitySource> source, const SileroParams& params)
    : source_(std::move(source)),
      min_speech_frames_(windows_for(params.min_speech_ms)),
      min_silence_frames_(windows_for(params.min_silence_ms)),
      enter_threshold_(params.enter_threshold),
      exit_threshold_(params.exit_threshold),
      max_speech_ms_(params.max_speech_ms) {
    pending_.reserve(kPendingCapacity);
    window_.reserve(kSileroWindow);
}

// Frames and windows need not line up. With 480-sample frames the first call completes no window,
// the second completes one and keeps 960 - 512 = 448 samples, the third completes one and keeps
// 416. A call that completes several windows returns the decision of the last, unless one of them
// ends speech.
VadDecision SileroVad::process(std::span<const float> frame) {
    pending_.insert(pending_.end(), frame.begin(), frame.end());
    // consumed_ is an offset to the first unread sample. Advancing it and erasing once at the end
    // avoids shifting the queue for every window.
    while (pending_.size() - consumed_ >= kSileroWindow) {
        const auto start = pending_.begin() + static_cast<std::ptrdiff_t>(consumed_);
        window_.assign(start, start + static_cast<std::ptrdiff_t>(kSileroWindow));
        consumed_ += kSileroWindow;

        const auto p = source_->detect(window_);
        // The window was already counted as consumed, so it is skipped and not retried. The state,
        // the last probability and the last decision stay as they were, and the trace gets no
        // entry.
        if (!p) {
            module_logger(kSileroVadTarget)
                ->warn("[silero_vad] detect_speech failed; holding state: {}", p.error());
            continue;
        }
        last_prob_ = p.value();
        const VadDecision decision = step(p.value());
        last_decision_ = decision;
        // Recorded after step(), so the entry shows the state the window led to: one that ends
        // speech reads "idle" with 0 frames.
        if (trace_) {
            trace_->push_back(
                VadTraceEntry{silero_state_name(state_), frames_in_state_, p.value(), decision});
        }
        // Returns at once, even with full windows still queued, because a later window's decision
        // would replace the end and the caller would miss it. The queued samples wait for the next
        // call.
        if (decision == VadDecision::SpeechEnd) {
            pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(consumed_));
            consumed_ = 0;
            // The end is reported once: a later call that completes no window is back in silence.
            last_decision_ = VadDecision::Silence;
            return VadDecision::SpeechEnd;
        }
    }
    if (consumed_ != 0) {
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(consumed_));
        consumed_ = 0;
    }
    // When no window was completed, this repeats the decision of the latest one.
    return last_decision_;
}

// Advances the state machine by one window. With enter 0.5, exit 0.35 and both minimums at 3
// windows, the probabilities 0.6, 0.4, 0.4 give Silence, Silence, Speech; then 0.2, 0.2, 0.2 give
// Speech, Speech, SpeechEnd.
VadDecision SileroVad::step(float p) {
    // Comparisons are "at or above"; NaN is below everything.
    const bool enters = p >= enter_threshold_;
    const bool holds = p >= exit_threshold_;
    switch (state_) {
        case SileroState::Idle:
            if (!enters) {
                return VadDecision::Silence;
            }
            frames_in_state_ = 1;
            // The window that enters counts as the first, so a minimum of one is already met.
            if (min_speech_frames_ < 2) {
                state_ = SileroState::Speaking;
                return VadDecision::Speech;
            }
            state_ = SileroState::SpeakingMaybe;
            return VadDecision::Silence;
        case SileroState::SpeakingMaybe:
            // Speech was not reported yet, so a burst that is too short goes back to Idle without
            // a SpeechEnd.
            if (!holds) {
                state_ = SileroState::Idle;
                frames_in_state_ = 0;
                return VadDecision::Silence;
            }
            ++frames_in_state_;
            // The count reached here is kept and does not grow while Speaking, so it is no measure
            // of how long speech has lasted.
            if (frames_in_state_ >= min_speech_frames_) {
                state_ = SileroState::Speaking;
                return VadDecision::Speech;
            }
            return VadDecision::Silence;
        case SileroState::Speaking:
            if (holds) {
                return VadDecision::Speech;
            }
            if (min_silence_frames_ < 2) {
                state_ = SileroState::Idle;
                frames_in_state_ = 0;
                return VadDecision::SpeechEnd;
            }
            state_ = SileroState::TrailingSilence;
            frames_in_state_ = 1;
            // Still Speech: a pause shorter than the minimum must not split an utterance.
            return VadDecision::Speech;
        case SileroState::TrailingSilence:
            // The exit threshold is enough to resume, and the quiet windows counted so far are
            // forgotten; the next pause starts again at 1.
            if (holds) {
                state_ = SileroState::Speaking;
                frames_in_state_ = 0;
                return VadDecision::Speech;
            }
            // The + 1 counts the current window, which is not yet in frames_in_state_.
            if (frames_in_state_ + 1 >= min_silence_frames_) {
                state_ = SileroState::Idle;
                frames_in_state_ = 0;
                return VadDecision::SpeechEnd;
            }
            ++frames_in_state_;
            return VadDecision::Speech;
    }
    return VadDecision::Silence;
}

// Clears the queue and the model together: leftover samples or recurrent state would carry the old
// recording into the first windows of the next. An enabled trace keeps its entries.
void SileroVad::reset() {
    pending_.clear();
    window_.clear();
    consumed_ = 0;
    state_ = SileroState::Idle;
    frames_in_state_ = 0;
    last_decision_ = VadDecision::Silence;
    last_prob_.reset();
    source_->reset();
}

void SileroVad::enable_trace() {
    if (trace_) {
        trace_->clear();
    } else {
        trace_.emplace();
    }
}

// Swaps in an empty vector of the same capacity, so tracing stays on and the next entries need no
// early reallocation. Without enable_trace() the result is empty.
std::vector<VadTraceEntry> SileroVad::take_trace() {
    if (!trace_) {
        return {};
    }
    std::vector<VadTraceEntry> taken;
    taken.reserve(trace_->capacity());
    taken.swap(*trace_);
    return taken;
}

// The callback is global to whisper.cpp; the static flag lets concurrent callers install it just
// once.
void install_whisper_log_forwarding() {
    static std::once_flag installed;
    std::call_once(installed, [] { whisper_log_set(log_callback, nullptr); });
}

void forward_whisper_log(int ggml_level, const char* text) {
    if (ggml_level == GGML_LOG_LEVEL_DEBUG || ggml_level == GGML_LOG_LEVEL_INFO || text == nullptr) {
        return;
    }
    const std::string_view line(text);
    // trim_end_white_space() relies on valid UTF-8, so other lines are dropped. Trimming comes
    // before escaping, or the line's final newline would show up as a literal "\n".
    if (!is_valid_utf8(line)) {
        return;
    }
    try {
        // Its messages quote what they were given, a language or a path of the page's among them.
        module_logger(kSileroVadTarget)
            ->warn("[whisper] {}", escape_control_characters(trim_end_white_space(line)));
    } catch (...) {
        // Called from inside whisper.cpp: nothing may escape.
    }
}

}  // namespace versari::transcription
