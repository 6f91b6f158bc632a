/*
 * Takes WAV clips from the page, whole or in slices, and transcribes them with a local model. The
 * ClipStore in the app's state links the commands: saving yields a path, and transcription accepts
 * only a path the store says it issued. File and inference work runs on the blocking pool while
 * the command's coroutine waits. Failures there are carried back as text and thrown as
 * CommandError once the coroutine resumes.
 */
#include "commands/clip_commands.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "commands/model_commands.h"
#include "models/catalogue.h"
#include "models/model_folder.h"
#include "models/text.h"
#include "transcription/clip_store.h"
#include "transcription/clip_transcriber.h"
#include "transcription/config.h"
#include "transcription/cpu_features.h"
#include "transcription/wav_reader.h"
#include "versari/fw/args.h"
#include "versari/fw/error.h"

namespace versari::commands {

fw::Task<fw::Json> save_audio_temp(const fw::Invocation& inv) {
    const std::vector<std::uint8_t> bytes = fw::args::read_bytes(inv, "audioBytes");
    transcription::ClipStore& clips = inv.handle.state<transcription::ClipStore>();
    std::string answer;
    std::optional<std::string> error;
    // The lambda borrows this coroutine's locals by reference; they stay alive because the
    // coroutine waits here until the work has finished.
    co_await inv.handle.runtime().blocking().spawn([&] {
        try {
            answer = models::to_text_lossy(clips.save(bytes).string());
        } catch (const std::exception& e) {
            error = e.what();
        }
    });
    if (error) throw fw::CommandError(*error);
    co_return fw::Json(answer);
}

fw::Task<fw::Json> save_audio_begin(const fw::Invocation& inv) {
    const std::uint64_t total = fw::args::read_u64(inv, "totalBytes");
    transcription::ClipStore& clips = inv.handle.state<transcription::ClipStore>();
    std::string id;
    std::optional<std::string> error;
    co_await inv.handle.runtime().blocking().spawn([&] {
        try {
            id = clips.begin(static_cast<std::size_t>(total));
        } catch (const std::exception& e) {
            error = e.what();
        }
    });
    if (error) throw fw::CommandError(*error);
    co_return fw::Json(id);
}

fw::Task<fw::Json> save_audio_append(const fw::Invocation& inv) {
    transcription::ClipStore& clips = inv.handle.state<transcription::ClipStore>();
    // Read outside the try: without an id there is no clip to discard, so that error goes out
    // unchanged.
    const std::string id = fw::args::read_string(inv, "clipId");
    std::uint64_t offset = 0;
    std::vector<std::uint8_t> bytes;
    try {
        offset = fw::args::read_u64(inv, "offset");
        bytes = fw::args::read_bytes(inv, "audioBytes");
    } catch (const fw::CommandError& e) {
        // A slice that cannot be read leaves a hole: the clip cannot be whole any more.
        clips.discard(id);
        throw fw::CommandError(std::string("Clip save failed: ") + e.what());
    }
    std::optional<std::filesystem::path> path;
    std::optional<std::string> error;
    co_await inv.handle.runtime().blocking().spawn([&] {
        try {
            path = clips.append(id, static_cast<std::size_t>(offset), bytes);
        } catch (const std::exception& e) {
            error = e.what();
        }
    });
    if (error) throw fw::CommandError(*error);
    // The path stays empty until the clip is complete, so the page gets null for each earlier
    // slice.
    co_return path ? fw::Json(models::to_text_lossy(path->string())) : fw::Json(nullptr);
}

fw::Task<fw::Json> save_audio_discard(const fw::Invocation& inv) {
    const std::string id = fw::args::read_string(inv, "clipId");
    transcription::ClipStore& clips = inv.handle.state<transcription::ClipStore>();
    co_await inv.handle.runtime().blocking().spawn([&] { clips.discard(id); });
    co_return fw::Json(nullptr);
}

fw::Task<fw::Json> transcribe_audio_local(const fw::Invocation& inv) {
    const std::string audio_path = fw::args::read_string(inv, "audioPath");
    const std::string model_name = fw::args::read_string(inv, "modelName");
    const std::string language = fw::args::read_optional_string(inv, "language").value_or("auto");
    const std::optional<std::string> prompt = fw::args::read_optional_string(inv, "initialPrompt");
    transcription::ClipStore& clips = inv.handle.state<transcription::ClipStore>();
    // The live reader's limits and texts: whisper.cpp's tokenizer takes minutes over a prompt of megabytes.
    transcription::WhisperConfigDto limits;
    // Passes the language as the page sent it, so an absent one reaches the check as absent and
    // not as the "auto" used for the run.
    limits.language = fw::args::read_optional_string(inv, "language");
    limits.initial_prompt = prompt;
    // Refusing here, before any path or file is touched, keeps an oversized prompt away from the
    // decoder and the model.
    if (auto refused = transcription::validate_live_config(limits)) throw fw::CommandError(*refused);

    if (auto missing = transcription::check_cpu_features()) throw fw::CommandError(*missing);
    std::filesystem::path model_path;
    try {
        // Both the folder lookup and the name check may throw; either message reaches the page as
        // it is. The name is checked before it becomes part of a path.
        model_path =
            models::models_dir(app_folders(inv.handle)) / models::validate_model_file_name(model_name);
    } catch (const std::exception& e) {
        throw fw::CommandError(e.what());
    }
    // The live road's rule: a link leading out of the model folder is no downloaded model.
    if (!models::inside_model_folder(model_path, model_path.parent_path())) {
        throw fw::CommandError("Model '" + fw::page_value(model_name) +
                               "' not downloaded — use download_whisper_model first");
    }
    // Only the clips this host wrote may be read and then deleted.
    if (!clips.issued(audio_path)) {
        throw fw::CommandError("Audio decode: '" + fw::page_value(audio_path) +
                               "' is not a clip saved by this app");
    }

    // Declared before the discard guard on purpose: locals are destroyed in reverse order, so the
    // clip is removed first and the run ends after it.
    const transcription::ClipStore::Run run(clips);
    // The clip goes when its run ends, however it ends (the page never hands it in again), while the run
    // still counts.
    struct Discard {
        transcription::ClipStore& clips;
        std::string path;
        ~Discard() { clips.remove(path); }
    };
    // Refusals above this point leave the clip on disk, so the page can try again with another
    // model or prompt. From here on a decode error, a stop or a failed inference deletes it just
    // as success does. The guard must stay below the issued check, since it removes whatever path
    // it is given.
    const Discard discard{clips, audio_path};
    // One token serves both the check after decoding and the abort callback, so a stop asked for
    // during either step is seen.
    const std::stop_token stop = clips.stop_token();
    std::optional<std::vector<float>> samples;
    std::optional<std::string> error;
    co_await inv.handle.runtime().blocking().spawn([&] {
        // The sample limit is handed to the decoder, so an overlong clip is dealt with there and
        // not after a full decode.
        auto decoded = transcription::decode_wav_mono_16k(audio_path, transcription::ClipStore::kMaxSamples);
        if (decoded) {
            samples = std::move(decoded).value();
        } else {
            error = "Audio decode: " + decoded.error();
        }
    });
    if (error) throw fw::CommandError(*error);
    // Decoding is not given the stop token, so a stop that arrives during it is noticed only here,
    // before the costly inference begins.
    if (stop.stop_requested()) throw fw::CommandError("Inference: the run was stopped");

    std::optional<transcription::LocalTranscriptionResult> result;
    const std::string model_text = models::to_text_lossy(model_path.string());
    co_await inv.handle.runtime().blocking().spawn([&] {
        // Lets the transcriber ask during its work whether to give up; the token it refers to
        // outlives the call because it belongs to the waiting coroutine.
        const std::function<bool()> abort = [&stop] { return stop.stop_requested(); };
        auto done = transcription::transcribe_samples(
            model_text, *samples, language, prompt ? std::optional<std::string_view>(*prompt) : std::nullopt,
            abort);
        if (done) {
            result = std::move(done).value();
        } else {
            error = done.error();
        }
    });
    if (error) throw fw::CommandError(*error);
    // The result is set whenever no error was recorded, so dereferencing it needs no further test.
    co_return transcription::to_json(*result);
}

}  // namespace versari::commands
