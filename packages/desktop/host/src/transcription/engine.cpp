/*
 * Loads whisper.cpp models, runs audio through them and turns the result into segments. Loading
 * checks the path and the kind of file before whisper.cpp sees them, and keeps only the weights,
 * which copies of an engine share through one context. Each run then makes its own decoding state
 * and frees it on return. Live chunks use the engine's stored prompt and get trimmed text with a
 * fixed confidence; whole clips take a prompt per call and keep whisper.cpp's text as it is.
 */
#include "transcription/engine.h"

#include <algorithm>
#include <climits>

#include <whisper.h>

#include "transcription/model_file.h"
#include "transcription/text.h"
#include "versari/fw/error.h"

namespace versari::transcription {
namespace {

// A constant given to each live segment, not a measure from the model, so it cannot be used to
// rank segments.
constexpr double kSegmentConfidence = 0.9;

// Rethrows the exception being handled to learn its type, so it may be called only inside a catch
// block; elsewhere the bare throw would end the process.
std::string describe_exception() {
    try {
        throw;
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "unknown error";
    }
}

std::string load_failure(const std::filesystem::path& path, const std::string& why) {
    return "Failed to load whisper model '" + path.string() + "': " + why;
}

// whisper.cpp asks between the encoder and each decoder step; nothing may escape into it.
bool ask_abort(void* user_data) {
    try {
        // The pointer leads to the caller's own function object, which stays alive because the run
        // is synchronous.
        return (*static_cast<const std::function<bool()>*>(user_data))();
    } catch (...) {
        // A callback that throws counts as a request to stop, so the run ends instead of going on
        // with no working way to halt it.
        return true;
    }
}

// Lets a unique_ptr own the decoding state, so that every early return in a run releases it.
struct StateFree {
    void operator()(whisper_state* state) const { whisper_free_state(state); }
};

}  // namespace

WhisperEngine::WhisperEngine(std::shared_ptr<whisper_context> context) : context_(std::move(context)) {}

// The checks run from cheap to costly, and the weights are read only once the path and the kind of
// file have passed.
Result<WhisperEngine> WhisperEngine::load(const std::filesystem::path& model_path) {
    const std::string& path = model_path.native();
    // Comes first because the later messages quote the path; this one leaves it out, as its bytes
    // are not valid text.
    if (!is_valid_utf8(path)) {
        return fail("Model path contains invalid UTF-8");
    }
    // c_str() would end at the NUL, and whisper.cpp would then open a shorter path than the one
    // named.
    if (path.find('\0') != std::string::npos) {
        return fail(load_failure(model_path, "the path contains a NUL character"));
    }
    const auto kind = inspect_model_file(model_path);
    if (!kind) {
        return fail(load_failure(model_path, kind.error()));
    }
    // whisper.cpp stops the process when it reads a Silero file as a speech model.
    if (kind.value() == ModelFileKind::Silero) {
        return fail(
            load_failure(model_path, "this is a Silero voice-activity model, not a Whisper speech model"));
    }
    try {
        whisper_context_params params = whisper_context_default_params();
        // Inference stays on the processor, whatever GPU support whisper.cpp was built with.
        params.use_gpu = false;
        params.flash_attn = false;
        params.gpu_device = 0;
        params.dtw_token_timestamps = false;
        // The variant without a state loads just the weights; the usual call would also allocate a
        // decoding state that no run here uses.
        whisper_context* context = whisper_init_from_file_with_params_no_state(path.c_str(), params);
        if (context == nullptr) {
            return fail(load_failure(model_path,
                                     "whisper.cpp could not read the model (damaged or unsupported file)"));
        }
        // whisper_free runs when the last engine sharing the context goes away, so a copy with
        // another prompt can outlive the engine it came from.
        return WhisperEngine(std::shared_ptr<whisper_context>(context, &whisper_free));
    } catch (...) {
        return fail(load_failure(model_path, describe_exception()));
    }
}

std::string language_for_model(std::string_view requested, bool multilingual) {
    // On an English-only model "auto" and "" become "en" while "de" stays "de"; on a multilingual
    // one "auto" passes through and leads to detection.
    if (!multilingual && (requested.empty() || requested == "auto")) return "en";
    return std::string(requested);
}

bool WhisperEngine::multilingual() const { return whisper_is_multilingual(context_.get()) != 0; }

std::string WhisperEngine::language_for(std::string_view requested) const {
    return language_for_model(requested, multilingual());
}

WhisperEngine WhisperEngine::with_initial_prompt(std::optional<std::string_view> prompt) const {
    // Starts from the shared context with no prompt, so the old prompt is dropped even when the
    // new one cleans to nothing. No weights are copied.
    WhisperEngine engine(context_);
    engine.initial_prompt_ = clean_initial_prompt(prompt);
    return engine;
}

Result<std::vector<EngineSegment>> WhisperEngine::transcribe_chunk(std::span<const float> samples,
                                                                   std::string_view language,
                                                                   std::uint32_t threads) {
    // An empty function converts to false, so the run below installs no abort callback.
    return transcribe_chunk_until(samples, language, threads, {});
}

// Transcribes one chunk greedily into a single segment, independent of earlier chunks: the state
// is new and no earlier text is carried over. Input is checked before the state is made, because
// making one allocates large buffers.
Result<std::vector<EngineSegment>> WhisperEngine::transcribe_chunk_until(std::span<const float> samples,
                                                                         std::string_view language,
                                                                         std::uint32_t threads,
                                                                         const std::function<bool()>& abort) {
    // whisper.cpp reports success on no samples at all, and a language with NUL cannot be a C string.
    if (samples.empty()) {
        return fail("whisper_full failed: no samples");
    }
    // whisper.cpp takes the count as an int, so a larger size would not survive the cast below. At
    // 16 kHz the limit is about 37 hours.
    if (samples.size() > static_cast<std::size_t>(INT_MAX)) {
        return fail("whisper_full failed: too many samples");
    }
    if (language.find('\0') != std::string_view::npos) {
        return fail("whisper_full failed: language contains NUL");
    }
    // The parameters hold only a pointer into this string, so it has to live until the run
    // returns.
    const std::string language_text = language_for(language);

    std::unique_ptr<whisper_state, StateFree> state;
    try {
        state.reset(whisper_init_state(context_.get()));
    } catch (...) {
        return fail("Failed to create whisper state: " + describe_exception());
    }
    if (!state) {
        return fail("Failed to create whisper state: whisper.cpp could not allocate it");
    }

    try {
        whisper_full_params params = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
        params.strategy = WHISPER_SAMPLING_GREEDY;
        // Applies when whisper.cpp retries a poor result at a higher temperature: each retry then
        // samples one candidate instead of several.
        params.greedy.best_of = 1;
        // Clamped before the cast, since a value above INT_MAX, such as 4294967295, would
        // otherwise become negative.
        params.n_threads = static_cast<int>(std::min<std::uint32_t>(threads, INT_MAX));
        params.language = language_text.c_str();
        params.translate = false;
        params.no_context = true;
        params.single_segment = true;
        params.print_progress = false;
        params.print_realtime = false;
        params.print_timestamps = false;
        params.temperature = 0.0F;
        if (initial_prompt_) {
            params.initial_prompt = initial_prompt_->c_str();
        }
        if (abort) {
            params.abort_callback = &ask_abort;
            // The cast only satisfies the void* parameter; ask_abort reads the function back as
            // const.
            params.abort_callback_user_data = const_cast<std::function<bool()>*>(&abort);
        }
        const int status = whisper_full_with_state(context_.get(), state.get(), params, samples.data(),
                                                   static_cast<int>(samples.size()));
        if (status != 0) {
            // A stopped run also returns a non-zero status, so the callback is asked again to tell
            // a stop from a real failure. It should therefore keep answering true once it has; one
            // that does so a single time gets the status text instead.
            if (abort && abort()) {
                return fail("whisper_full failed: the run was stopped");
            }
            return fail("whisper_full failed: whisper.cpp returned " + std::to_string(status));
        }
    } catch (...) {
        return fail("whisper_full failed: " + describe_exception());
    }

    try {
        std::vector<EngineSegment> segments;
        const int count = whisper_full_n_segments_from_state(state.get());
        for (int i = 0; i < count; ++i) {
            auto segment = engine_segment(i, whisper_full_get_segment_text_from_state(state.get(), i),
                                          whisper_full_get_segment_t0_from_state(state.get(), i),
                                          whisper_full_get_segment_t1_from_state(state.get(), i));
            if (!segment) {
                // One unreadable segment fails the whole chunk, and the segments already gathered
                // are discarded.
                return fail(segment.error());
            }
            segments.push_back(std::move(segment).value());
        }
        return segments;
    } catch (...) {
        return fail("whisper_full failed: " + describe_exception());
    }
}

// Differs from the chunk run in leaving segmentation and thread count to whisper.cpp, and in
// ignoring the engine's stored prompt in favour of the argument.
Result<std::vector<ClipSegment>> WhisperEngine::transcribe_clip(std::span<const float> samples,
                                                                std::string_view language,
                                                                std::optional<std::string_view> prompt,
                                                                const std::function<bool()>& abort) const {
    // Texts with NUL cannot reach whisper.cpp as C strings, and it reads an unknown language code badly.
    if (language.find('\0') != std::string_view::npos)
        return fail("Inference: the language contains a NUL character");
    if (prompt && prompt->find('\0') != std::string_view::npos)
        return fail("Inference: the prompt contains a NUL character");
    const std::string language_text = language_for(language);
    // A string_view need not end in NUL, so the prompt is copied into a string that outlives the
    // run.
    const std::string prompt_text(prompt.value_or(""));
    if (samples.size() > static_cast<std::size_t>(INT_MAX)) return fail("Inference: the clip is too long");

    std::unique_ptr<whisper_state, StateFree> state;
    try {
        // "auto" is exempt because it is not in whisper.cpp's language table. An empty request has
        // become "en" on an English-only model, but on a multilingual one it is still empty and is
        // refused here.
        if (language_text != "auto" && whisper_lang_id(language_text.c_str()) < 0)
            return fail("Inference: unknown language '" + fw::page_value(language_text) + "'");
        state.reset(whisper_init_state(context_.get()));
    } catch (...) {
        return fail("Create state: " + describe_exception());
    }
    if (!state) return fail("Create state: whisper.cpp could not allocate it");

    try {
        whisper_full_params params = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
        params.greedy.best_of = 1;
        params.translate = false;
        params.no_context = true;
        params.print_special = false;
        params.print_progress = false;
        params.print_realtime = false;
        params.print_timestamps = false;
        params.temperature = 0.0F;
        params.language = language_text.c_str();
        if (prompt) params.initial_prompt = prompt_text.c_str();
        if (abort) {
            params.abort_callback = &ask_abort;
            params.abort_callback_user_data = const_cast<std::function<bool()>*>(&abort);
        }
        // whisper.cpp asks only between its passes, after the whole clip's spectrogram: a stop raised while
        // the state was made ends here.
        if (abort && abort()) return fail("Inference: the run was stopped");
        const int status = whisper_full_with_state(context_.get(), state.get(), params, samples.data(),
                                                   static_cast<int>(samples.size()));
        if (status != 0) {
            if (abort && abort()) return fail("Inference: the run was stopped");
            return fail("Inference: whisper.cpp returned " + std::to_string(status));
        }
    } catch (...) {
        return fail("Inference: " + describe_exception());
    }

    std::vector<ClipSegment> segments;
    const int count = whisper_full_n_segments_from_state(state.get());
    for (int i = 0; i < count; ++i) {
        const char* text = whisper_full_get_segment_text_from_state(state.get(), i);
        if (text == nullptr) return fail("Missing segment " + std::to_string(i));
        const std::string_view raw(text);
        // An offset equal to the length means that the whole text is valid.
        if (const std::size_t bad = utf8_error_offset(raw); bad != raw.size())
            return fail("Seg text: invalid UTF-8 at byte " + std::to_string(bad));
        // Converts 10 ms units, so 150 becomes 1500 ms; a value too large to multiply is held at
        // INT64_MAX.
        const auto to_ms = [](std::int64_t units) { return units > INT64_MAX / 10 ? INT64_MAX : units * 10; };
        segments.push_back({std::string(raw), to_ms(whisper_full_get_segment_t0_from_state(state.get(), i)),
                            to_ms(whisper_full_get_segment_t1_from_state(state.get(), i))});
    }
    return segments;
}

std::optional<std::string> clean_initial_prompt(std::optional<std::string_view> prompt) {
    if (!prompt) {
        return std::nullopt;
    }
    std::string cleaned(*prompt);
    // NULs go before the blank test, so a prompt of just NULs and spaces counts as none. They
    // would also cut the text short once it is passed as a C string.
    std::erase(cleaned, '\0');
    if (is_blank(cleaned)) {
        return std::nullopt;
    }
    return cleaned;
}

Result<EngineSegment> engine_segment(int index, const char* text, std::int64_t t0, std::int64_t t1) {
    if (text == nullptr) {
        return fail("Missing segment " + std::to_string(index));
    }
    const std::string_view raw(text);
    // Checked before trimming, so the offset in the message counts from the start of whisper.cpp's
    // own text.
    if (const std::size_t bad = utf8_error_offset(raw); bad != raw.size()) {
        return fail("Segment " + std::to_string(index) + " text is not valid UTF-8 (invalid byte at offset " +
                    std::to_string(bad) + ")");
    }
    // whisper.cpp's times are 10 ms units; they should never be negative, and a millisecond count is not.
    const auto to_ms = [](std::int64_t units) {
        return units <= 0 ? 0 : (units > INT64_MAX / 10 ? INT64_MAX : units * 10);
    };
    return EngineSegment{std::string(trim_white_space(raw)), to_ms(t0), to_ms(t1), kSegmentConfidence};
}

}  // namespace versari::transcription
