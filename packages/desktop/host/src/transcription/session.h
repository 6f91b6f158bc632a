#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "models/model_folder.h"
#include "transcription/audio_capture.h"
#include "transcription/config.h"
#include "transcription/cpu_features.h"
#include "transcription/engine.h"
#include "transcription/events.h"
#include "transcription/pipeline.h"
#include "transcription/poison_mutex.h"
#include "transcription/result.h"

namespace versari::transcription {

// The stop signal of one pipeline loop: fired by the session, or implied once every sender is gone.
class StopSignal {
  public:
    void fire() { fired_.store(true); }
    bool stopped() const { return fired_.load(); }

  private:
    std::atomic<bool> fired_{false};
};

// The sending end: firing it, or dropping it unfired, stops the loop.
class StopSender {
  public:
    explicit StopSender(std::shared_ptr<StopSignal> signal) : signal_(std::move(signal)) {}
    StopSender(StopSender&&) noexcept = default;
    StopSender& operator=(StopSender&& other) noexcept {
        if (this != &other) {
            fire();
            signal_ = std::move(other.signal_);
        }
        return *this;
    }
    ~StopSender() { fire(); }
    void fire() {
        if (signal_) signal_->fire();
    }

  private:
    std::shared_ptr<StopSignal> signal_;
};

// A pipeline loop running on the blocking pool ("transcription drain task" in messages).
class DrainTask {
  public:
    virtual ~DrainTask() = default;
    // Until the loop has returned; throws with the runtime's description when it ended abnormally.
    virtual void wait() = 0;
    // False when the loop is still running after `timeout`.
    virtual bool wait_for(std::chrono::milliseconds timeout) = 0;
};

// What the live commands need from the application; the host fills it from its framework, tests with
// doubles.
struct LiveServices {
    models::AppFolders folders;
    std::shared_ptr<AudioInput> audio_input;
    // Where the session's events go (the application handle's emit).
    std::shared_ptr<EventSink> events;
    // Runs a loop on the blocking pool.
    std::function<std::unique_ptr<DrainTask>(std::function<void()> loop)> spawn_drain;
    // Loads the speech model (WhisperEngine by default).
    std::function<Result<std::unique_ptr<SpeechEngine>>(const std::filesystem::path& model,
                                                        const std::optional<std::string>& initial_prompt)>
        load_engine;
    CpuFeatureProbe cpu_probe = host_cpu_probe();
    // The processors inference may use; more threads than these only spin in ggml's barriers.
    std::function<unsigned()> usable_cpus = usable_cpu_count;
    std::function<std::optional<std::string>(const char* name)> getenv;
};

// Loads the whisper.cpp model and gives it the configuration's prompt.
Result<std::unique_ptr<SpeechEngine>> load_whisper_engine(const std::filesystem::path& model,
                                                          const std::optional<std::string>& initial_prompt);

// The detector the last start listens with: "silero" or "energy", and why not Silero when it was asked for.
struct DetectorStatus {
    std::string engine;
    std::optional<std::string> fallback;
};

enum class PipelineStatus { Ready, Listening };
std::string_view display_name(PipelineStatus status);

// One live session: a loaded model, and while listening its capture and loop.
struct TranscriptionSession {
    TranscriptionSession() = default;
    TranscriptionSession(TranscriptionSession&&) = default;
    TranscriptionSession& operator=(TranscriptionSession&&) = default;
    // Ending a session tells its loop to stop and closes its capture; the loop finishes on its own.
    ~TranscriptionSession();

    std::optional<StopSender> stop_tx;
    std::shared_ptr<EventSink> app_handle;
    std::unique_ptr<AudioCapture> capture;
    WhisperConfigDto config;
    std::optional<std::filesystem::path> silero_model_path;
    SharedSpeechEngine engine;
    std::shared_ptr<DrainTask> drain_task;
    PipelineStatus status = PipelineStatus::Ready;
    // Nothing until the first start.
    std::optional<DetectorStatus> detector;
};

// The host's one managed value: at most one live session behind a lock that stays marked once a holder
// failed, and every loop ever started, so that the host can stop them all when it exits.
class TranscriptionState {
  public:
    TranscriptionState() = default;
    TranscriptionState(const TranscriptionState&) = delete;
    TranscriptionState& operator=(const TranscriptionState&) = delete;
    // As shutdown().
    ~TranscriptionState();

    PoisonMutex<std::optional<TranscriptionSession>> session;

    // The process's audio input, made on first use (see default_audio_input).
    std::shared_ptr<AudioInput> audio_input();

    void remember(std::shared_ptr<StopSignal> stop, std::shared_ptr<DrainTask> task);

    // The exit: from now on no session is stored and no loop started; a start that holds the lock ends
    // first, then the session goes (its capture closes), then every loop is told to stop and waited for, all
    // of them together for `bound` at most. A loop still running then is left to the process's end.
    void shutdown(std::chrono::milliseconds bound = std::chrono::seconds(2));
    bool closing() const { return closing_.load(); }

  private:
    struct Loop {
        std::shared_ptr<StopSignal> stop;
        std::shared_ptr<DrainTask> task;
    };
    std::mutex loops_mutex_;
    std::vector<Loop> loops_;
    std::mutex input_mutex_;
    std::shared_ptr<AudioInput> input_;
    std::atomic<bool> closing_{false};
};

inline constexpr const char* kStatePoisoned = "State mutex poisoned";
// What a start or an initialisation that comes during the exit answers; no page is left to read it.
inline constexpr const char* kClosing = "The application is closing";

// The four live commands; each answers nothing on success or the one text for the page.
std::optional<std::string> whisper_initialize(TranscriptionState& state, const LiveServices& services,
                                              WhisperConfigDto config);
std::optional<std::string> whisper_start(TranscriptionState& state, const LiveServices& services);
std::optional<std::string> whisper_stop(TranscriptionState& state, const LiveServices& services);
std::optional<std::string> whisper_dispose(TranscriptionState& state);
// The detector of the session's last start; nothing without a session or before its first start.
Result<std::optional<DetectorStatus>> whisper_status(TranscriptionState& state);

}  // namespace versari::transcription
