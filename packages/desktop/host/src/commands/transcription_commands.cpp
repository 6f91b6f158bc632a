#include "commands/transcription_commands.h"

#include <cstdlib>
#include <thread>

#include "commands/model_commands.h"
#include "commands/utf8.h"
#include "transcription/session.h"
#include "versari/fw/args.h"
#include "versari/fw/error.h"

namespace versari::commands {
namespace {

using transcription::TranscriptionState;

// Events of the session go to every window's page as "transcription-event". The session lives in the host's
// state, so it holds the host weakly: host and session must not keep each other (and the microphone) alive.
class HostEvents final : public transcription::EventSink {
  public:
    explicit HostEvents(const fw::HostHandle& handle) : host_(handle.weak()) {}
    std::optional<std::string> emit(const transcription::TranscriptionEvent& event) override {
        // A loop that outlives the host has no page to tell.
        if (fw::HostHandle host = host_.lock()) {
            host.emit(transcription::kTranscriptionEventName, transcription::to_json(event));
        }
        return std::nullopt;
    }

  private:
    fw::WeakHostHandle host_;
};

// A pipeline loop on the host's blocking pool.
class PoolDrainTask final : public transcription::DrainTask {
  public:
    explicit PoolDrainTask(fw::JoinHandle<void> handle) : handle_(std::move(handle)) {}
    void wait() override { handle_.join(); }
    bool wait_for(std::chrono::milliseconds timeout) override {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!handle_.is_finished()) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

  private:
    fw::JoinHandle<void> handle_;
};

transcription::LiveServices services(const fw::Invocation& inv, TranscriptionState& state) {
    transcription::LiveServices s;
    s.folders = app_folders(inv.handle);
    s.audio_input = state.audio_input();
    s.events = std::make_shared<HostEvents>(inv.handle);
    fw::HostHandle handle = inv.handle;
    s.spawn_drain = [handle](std::function<void()> loop) {
        return std::make_unique<PoolDrainTask>(handle.runtime().blocking().spawn(std::move(loop)));
    };
    s.getenv = [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        if (value == nullptr) return std::nullopt;
        return std::string(value);
    };
    return s;
}

fw::Json answer(const std::optional<std::string>& error) {
    if (error) throw fw::CommandError(*error);
    return nullptr;
}

}  // namespace

fw::Task<fw::Json> whisper_initialize(const fw::Invocation& inv) {
    const fw::Json raw = fw::args::read_object(inv, "config", "struct WhisperConfigDto");
    auto config = transcription::read_whisper_config(raw);
    if (!config)
        throw fw::CommandError("invalid args `config` for command `whisper_initialize`: " + config.error());
    auto& state = inv.handle.state<TranscriptionState>();
    const transcription::LiveServices live = services(inv, state);
    // Loading a model takes a while; it must not hold a worker of the command pool.
    const std::optional<std::string> error = co_await inv.handle.runtime().blocking().spawn(
        [&] { return transcription::whisper_initialize(state, live, std::move(config).value()); });
    co_return answer(error);
}

fw::Task<fw::Json> whisper_start(const fw::Invocation& inv) {
    auto& state = inv.handle.state<TranscriptionState>();
    const transcription::LiveServices live = services(inv, state);
    const std::optional<std::string> error = co_await inv.handle.runtime().blocking().spawn(
        [&] { return transcription::whisper_start(state, live); });
    co_return answer(error);
}

fw::Task<fw::Json> whisper_stop(const fw::Invocation& inv) {
    auto& state = inv.handle.state<TranscriptionState>();
    const transcription::LiveServices live = services(inv, state);
    // Waiting for the loop's last utterance happens on the blocking pool too.
    const std::optional<std::string> error = co_await inv.handle.runtime().blocking().spawn(
        [&] { return transcription::whisper_stop(state, live); });
    co_return answer(error);
}

fw::Task<fw::Json> whisper_dispose(const fw::Invocation& inv) {
    auto& state = inv.handle.state<TranscriptionState>();
    co_return answer(transcription::whisper_dispose(state));
}

fw::Task<fw::Json> whisper_status(const fw::Invocation& inv) {
    auto& state = inv.handle.state<TranscriptionState>();
    const auto status = transcription::whisper_status(state);
    if (!status) throw fw::CommandError(status.error());
    const std::optional<transcription::DetectorStatus>& detector = status.value();
    fw::Json answer = fw::Json::object();
    answer["vadEngine"] = detector ? fw::Json(detector->engine) : fw::Json(nullptr);
    // The reason may name a file, whose name is bytes.
    answer["vadFallback"] =
        detector && detector->fallback ? fw::Json(to_utf8_lossy(*detector->fallback)) : fw::Json(nullptr);
    co_return answer;
}

}  // namespace versari::commands
