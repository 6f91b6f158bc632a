/*
 * Runs the life of a live transcription session, from loading the model to the application's exit.
 * whisper_initialize stores a session, whisper_start gives it a capture and a loop that reads the
 * capture's ring, and whisper_stop or whisper_dispose ends both. The commands reach the session
 * through the lock in TranscriptionState, while loading a model and waiting for a loop happen
 * outside it. Each started loop is also remembered in the state, so the exit can still stop it
 * after its session is gone.
 */
#include "transcription/session.h"

#include <algorithm>

#include <spdlog/spdlog.h>

#include "transcription/default_audio_input.h"
#include "versari/fw/error.h"
#include "versari/fw/plugins/log.h"

namespace versari::transcription {
namespace {

// Each call makes a new logger that shares the default logger's sinks and differs in name.
std::shared_ptr<spdlog::logger> commands_log() {
    return spdlog::default_logger()->clone("versari::commands");
}

// Turns a standard exception from the sink into the same kind of text as a reported failure, so
// callers handle one form of error.
std::optional<std::string> emit_state(EventSink& events, SessionState state) {
    try {
        return events.emit(StateChangeEvent{state});
    } catch (const std::exception& e) {
        return std::string(e.what());
    }
}

// Closes the capture: no block is pushed once the flag is clear, then the stream goes.
void close_capture(std::unique_ptr<AudioCapture>& capture) {
    if (!capture) return;
    capture->stop();
    capture.reset();
}

}  // namespace

Result<std::unique_ptr<SpeechEngine>> load_whisper_engine(const std::filesystem::path& model,
                                                          const std::optional<std::string>& initial_prompt) {
    Result<WhisperEngine> loaded = WhisperEngine::load(model);
    if (!loaded) return fail(loaded.error());
    // An empty prompt still counts as given; only an absent one skips this step.
    if (initial_prompt) {
        return std::unique_ptr<SpeechEngine>(
            std::make_unique<WhisperEngine>(loaded.value().with_initial_prompt(*initial_prompt)));
    }
    return std::unique_ptr<SpeechEngine>(std::make_unique<WhisperEngine>(std::move(loaded).value()));
}

std::string_view display_name(PipelineStatus status) {
    return status == PipelineStatus::Ready ? "Ready" : "Listening";
}

// Also runs on moved-from sessions, where the sender has no signal and the capture is null, so
// both steps do nothing.
TranscriptionSession::~TranscriptionSession() {
    if (stop_tx) {
        stop_tx->fire();
        stop_tx.reset();
    }
    close_capture(capture);
}

TranscriptionState::~TranscriptionState() { shutdown(); }

// The mutex makes simultaneous first calls share one input instead of creating two.
std::shared_ptr<AudioInput> TranscriptionState::audio_input() {
    const std::lock_guard guard(input_mutex_);
    if (!input_) input_ = default_audio_input();
    return input_;
}

void TranscriptionState::remember(std::shared_ptr<StopSignal> stop, std::shared_ptr<DrainTask> task) {
    const std::lock_guard guard(loops_mutex_);
    // A zero timeout only asks whether a loop has ended, so finished loops are dropped here and
    // the list does not grow with each start.
    std::erase_if(loops_, [](const Loop& loop) { return loop.task->wait_for(std::chrono::milliseconds(0)); });
    loops_.push_back({std::move(stop), std::move(task)});
}

void TranscriptionState::shutdown(std::chrono::milliseconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    // Set before the lock is taken: a command that gets the lock later sees the flag, and a start
    // that already holds it has remembered its loop before the list is swapped out below.
    closing_.store(true);
    std::optional<TranscriptionSession> taken;
    {
        // Poisoned or not: the exit only ends what is there.
        auto guard = session.lock();
        taken = std::move(*guard);
        guard->reset();
    }
    // Destroyed after the lock is released, so closing the capture does not hold up others waiting
    // for the session.
    taken.reset();

    std::vector<Loop> loops;
    {
        const std::lock_guard guard(loops_mutex_);
        loops.swap(loops_);
    }
    // Every loop first, then the waits, so they wind down side by side.
    for (const Loop& loop : loops) loop.stop->fire();
    for (const Loop& loop : loops) {
        // The waits share one deadline. With a bound of 2000 ms, a first loop that takes 1500
        // leaves the second at most 500; past the deadline the wait is 0 and only checks.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        try {
            loop.task->wait_for(std::max(left, std::chrono::milliseconds(0)));
        } catch (const std::exception&) {
            // A failed loop has ended, which is all the exit needs.
        }
    }
}

std::optional<std::string> whisper_initialize(TranscriptionState& state, const LiveServices& services,
                                              WhisperConfigDto config) {
    if (auto missing = check_cpu_features(services.cpu_probe)) return missing;

    const std::optional<std::string> disable =
        services.getenv ? services.getenv("VERSARI_DISABLE_SILERO") : std::nullopt;
    // Only the exact value "1" counts. The override precedes validation, so the engine that is
    // checked is the one that will be used.
    if (disable && *disable == "1") {
        if (config.vad_engine && *config.vad_engine == "silero") {
            commands_log()->warn(
                "[whisper_initialize] VERSARI_DISABLE_SILERO=1 active; forcing vadEngine='energy' (user "
                "preference "
                "was 'silero')");
        }
        config.vad_engine = "energy";
    }
    if (auto invalid = validate_live_config(config)) return invalid;

    // A missing or zero processor count is treated as one. If 8 threads are asked for and 4
    // processors are usable, the configuration gets 4; a request within the limit leaves it as it
    // was, even when unset.
    const unsigned cpus = std::max(1U, services.usable_cpus ? services.usable_cpus() : 1U);
    if (const std::uint32_t asked = config.threads.value_or(kDefaultInferenceThreads); asked > cpus) {
        commands_log()->info(
            "[whisper_initialize] inference threads capped at {} (the processors this process "
            "may use); {} were asked",
            cpus, asked);
        config.threads = cpus;
    }

    std::filesystem::path model_path;
    try {
        model_path = models::resolve_model_path(services.folders, {config.model_path, config.model_size});
    } catch (const std::exception& e) {
        return std::string(e.what());
    }
    std::optional<std::filesystem::path> silero =
        models::resolve_silero_model_path(services.folders, config.silero_model_path);
    // An empty result also differs from the configured path, so the warning covers both another
    // file being chosen and none being found. Neither stops the initialisation.
    if (config.silero_model_path && silero != std::filesystem::path(*config.silero_model_path)) {
        commands_log()->warn(
            "[whisper_initialize] sileroModelPath '{}' is no model file in the models or resource folder; "
            "trying the next candidate",
            fw::page_value(*config.silero_model_path));
    }

    // The model loads before the lock is taken, so a session that is listening goes on meanwhile.
    auto engine = services.load_engine ? services.load_engine(model_path, config.initial_prompt)
                                       : load_whisper_engine(model_path, config.initial_prompt);
    if (!engine) return engine.error();
    const std::string asked = derive_live_settings(config).language;
    commands_log()->info("[whisper_initialize] language: {} (asked {})", engine.value()->language_for(asked),
                         asked);
    // Built completely before the lock, so every failure up to here leaves the stored session
    // untouched.
    TranscriptionSession fresh;
    fresh.app_handle = services.events;
    fresh.config = std::move(config);
    fresh.silero_model_path = std::move(silero);
    fresh.engine = share_engine(std::move(engine).value());

    auto guard = state.session.lock();
    if (guard.poisoned()) return std::string(kStatePoisoned);
    // Checked under the lock, because the exit may have begun while the model was loading.
    if (state.closing()) return std::string(kClosing);
    // Plain assignment would go member by member without running the session's destructor, and the
    // old capture would be replaced without its explicit stop.
    guard->reset();  // ends the old session in place
    *guard = std::move(fresh);
    // Emitted while the lock is held. If this fails the caller gets the text, but the new session
    // stays stored.
    return emit_state(*(*guard)->app_handle, SessionState::Ready);
}

// Holds the session lock from the check of the status to the last assignment, so no other command
// sees a half-started session.
std::optional<std::string> whisper_start(TranscriptionState& state, const LiveServices& services) {
    auto guard = state.session.lock();
    if (guard.poisoned()) return std::string(kStatePoisoned);
    if (state.closing()) return std::string(kClosing);
    if (!guard->has_value()) return std::string("Whisper not initialized. Call whisper_initialize first.");
    TranscriptionSession& session = **guard;
    if (session.status != PipelineStatus::Ready) {
        return "Cannot start from state " + std::string(display_name(session.status));
    }

    // Kept local at first, so a device that fails to open leaves the session unchanged.
    std::unique_ptr<AudioCapture> capture;
    try {
        capture = AudioCapture::open(*services.audio_input, session.config.device_id);
    } catch (const std::exception& e) {
        return std::string(e.what());
    }

    // One signal, three holders: the session's sender fires it, the loop polls it, and the state
    // keeps it for the exit.
    auto signal = std::make_shared<StopSignal>();
    session.stop_tx.emplace(signal);
    std::optional<SampleRing::Reader> reader = capture->take_reader();
    if (!reader) return std::string("Ring buffer consumer already taken");

    // Chosen here rather than in the loop, so that the page can learn which detector listens as soon as the
    // start has answered.
    DetectorChoice choice = choose_detector(session.config, session.silero_model_path);
    session.detector = DetectorStatus{std::string(choice.detector->name()), std::move(choice.fallback)};

    struct Run {
        PipelineInputs inputs;
        PipelineSeams seams;
    };
    // A std::function needs a copyable callable, so the lambda holds a shared pointer to the
    // inputs and moves them out when it runs. The loop can therefore run only once. The sample
    // rate is read here, before the capture is handed to the session.
    auto loop = std::make_shared<Run>(Run{
        PipelineInputs{std::move(*reader), capture->sample_rate(), session.config, session.engine,
                       session.silero_model_path, session.app_handle, [signal] { return signal->stopped(); }},
        PipelineSeams{.clock = nullptr, .detector = std::move(choice.detector)}});
    close_capture(session.capture);
    session.capture = std::move(capture);

    std::shared_ptr<DrainTask> task =
        services.spawn_drain([loop] { run_pipeline(std::move(loop->inputs), std::move(loop->seams)); });
    // The state keeps its own reference to the task, so the exit can wait for this loop even after
    // a dispose has dropped the session's reference.
    state.remember(signal, task);
    session.drain_task = std::move(task);
    session.status = PipelineStatus::Listening;
    // The result is ignored: the loop is already launched, and a failed event does not undo the
    // start.
    emit_state(*session.app_handle, SessionState::Listening);
    return std::nullopt;
}

std::optional<std::string> whisper_stop(TranscriptionState& state, const LiveServices& services) {
    std::shared_ptr<DrainTask> task;
    // Used when there is no session; stopping then still announces "ready".
    std::shared_ptr<EventSink> events = services.events;
    {
        auto guard = state.session.lock();
        if (guard.poisoned()) return std::string(kStatePoisoned);
        if (guard->has_value()) {
            TranscriptionSession& session = **guard;
            if (session.stop_tx) {
                session.stop_tx->fire();
                session.stop_tx.reset();
            }
            // Moved out so that the wait can happen after the lock is released; a second stop
            // finds no task and does not wait.
            task = std::move(session.drain_task);
            close_capture(session.capture);
            session.status = PipelineStatus::Ready;
            events = session.app_handle;
        }
    }

    // Outside the lock: the loop's last final reaches the page before the "ready" below.
    std::optional<std::string> failed;
    if (task) {
        try {
            task->wait();
        } catch (const std::exception& e) {
            failed = "Failed to stop transcription drain task: " + std::string(e.what());
        }
    }
    // Also after a failed loop: the session is ready again, and the page must learn it.
    std::optional<std::string> emitted = emit_state(*events, SessionState::Ready);
    // The loop's failure takes precedence over a failed event, since only one text can be
    // returned.
    if (failed) return failed;
    return emitted;
}

// An error means only a poisoned lock. Stopping keeps the detector, so it is still reported
// afterwards; a new initialisation starts without one.
Result<std::optional<DetectorStatus>> whisper_status(TranscriptionState& state) {
    auto guard = state.session.lock();
    if (guard.poisoned()) return fail(kStatePoisoned);
    if (!guard->has_value()) return std::optional<DetectorStatus>();
    return (*guard)->detector;
}

std::optional<std::string> whisper_dispose(TranscriptionState& state) {
    std::optional<TranscriptionSession> taken;
    {
        auto guard = state.session.lock();
        if (guard.poisoned()) return std::string(kStatePoisoned);
        // Moved out so that the session ends outside the lock. Unlike a stop, this emits no state
        // event, and disposing without a session succeeds.
        taken = std::move(*guard);
        guard->reset();
    }
    // Dropping the session fires its stop and closes its capture; its loop is not waited for.
    taken.reset();
    return std::nullopt;
}

}  // namespace versari::transcription
