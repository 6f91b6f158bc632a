// Proves the whisper.cpp build works end to end: the static libraries link, a ggml model loads,
// and the full inference path runs on our CPU-only configuration.
#include <memory>
#include <vector>

#include <gtest/gtest.h>
#include <whisper.h>

#include "fixtures.h"

namespace {

using ContextPtr = std::unique_ptr<whisper_context, decltype(&whisper_free)>;

// Loads the model, runs one full pass and expects success, without judging the recognised text.
TEST(WhisperLink, TinyModelRunsInferenceOnASecondOfSilence) {
    VERSARI_REQUIRE_FIXTURE(model, "models/for-tests-ggml-tiny.en.bin");

    whisper_context_params cparams = whisper_context_default_params();
    cparams.use_gpu = false;
    // The deleter belongs to the pointer, so the context is freed even when an ASSERT returns
    // early; a null context never reaches it.
    ContextPtr ctx(whisper_init_from_file_with_params(model.c_str(), cparams), &whisper_free);
    ASSERT_NE(ctx, nullptr) << "model did not load: " << model;

    whisper_full_params params = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
    params.n_threads = 2;
    params.print_progress = false;
    params.print_realtime = false;
    params.print_timestamps = false;
    params.language = "en";

    // WHISPER_SAMPLE_RATE samples are one second of mono input.
    const std::vector<float> silence(WHISPER_SAMPLE_RATE, 0.0F);
    ASSERT_EQ(whisper_full(ctx.get(), params, silence.data(), static_cast<int>(silence.size())), 0);
    // No exact count is expected, since a model may produce text even for silence.
    EXPECT_GE(whisper_full_n_segments(ctx.get()), 0);
}

// A failed load must come back as a null context, which the caller can test, and not as an abort.
TEST(WhisperLink, MissingModelFileIsRefusedWithoutCrashing) {
    whisper_context_params cparams = whisper_context_default_params();
    cparams.use_gpu = false;
    ContextPtr ctx(whisper_init_from_file_with_params("/nonexistent/model.bin", cparams), &whisper_free);
    EXPECT_EQ(ctx, nullptr);
}

}  // namespace
