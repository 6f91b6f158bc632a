#pragma once

#include <filesystem>

#include "transcription/result.h"

namespace versari::transcription {

// What a ggml model file holds. Both kinds start with the ggml magic; a Silero file goes on with a
// length-prefixed model type beginning "silero".
enum class ModelFileKind { Whisper, Silero };

// Walks the whole layout of the file as whisper.cpp will read it, against the file's length, without reading
// the weights: header, hyper-parameters, (mel filters and vocabulary,) and every tensor's header, shape and
// data. whisper.cpp trusts every count and length it reads and stops the process on many damaged files, so a
// file is handed to it only after this has passed. Fails with a short description of the first fault.
Result<ModelFileKind> inspect_model_file(const std::filesystem::path& path);

}  // namespace versari::transcription
