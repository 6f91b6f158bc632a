#pragma once

#include <filesystem>

#include "transcription/result.h"

namespace versari::transcription {

// What a ggml model file holds, judged from its first bytes. Both kinds start with the ggml magic; a
// Silero file goes on with a length-prefixed model type beginning "silero".
enum class ModelFileKind { Whisper, Silero };

// Fails with a short description when the file cannot be read, is no ggml model at all, or is a Whisper
// model cut short before its weights.
Result<ModelFileKind> inspect_model_file(const std::filesystem::path& path);

}  // namespace versari::transcription
