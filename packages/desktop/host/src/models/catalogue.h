#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace versari::models {

// A model the application can download, fixed for the program's lifetime.
struct KnownModel {
    std::string_view file_name;
    std::string_view sha256;
    std::uint64_t size_bytes;
};

inline constexpr std::array<KnownModel, 3> KNOWN_MODELS{{
    {"ggml-tiny.en.bin", "921e4cf8686fdd993dcd081a5da5b6c365bfde1162e72b08d75ac75289920b1f", 77'704'715},
    {"ggml-base.en.bin", "a03779c86df3323075f5e796cb2ce5029f00ec8869eee3fdfb897afe36c6d002", 147'964'211},
    {"ggml-small.en.bin", "c6138d6d58ecc8322097e0f987c32f1be8bb0a18532a3f88f734d1bbf9c41e5d", 487'614'201},
}};

// The model repository and the revision whose files the digests above describe.
inline constexpr std::string_view MODEL_REPOSITORY_BASE = "https://huggingface.co/ggerganov/";
inline constexpr std::string_view MODEL_REVISION = "5359861c739e955e79d9a303bcbc70fb988958b1";

// The voice-activity model, looked for in the model folder and among the application's resources.
inline constexpr std::string_view SILERO_MODEL_FILE = "ggml-silero-v5.1.2.bin";

// The download address of one catalogue file under a repository base address.
std::string model_download_url(const KnownModel& model, std::string_view base = MODEL_REPOSITORY_BASE);

// The entry named exactly `name`; throws std::runtime_error "'{}' is not a model this app can download".
const KnownModel& find_known_model(std::string_view name);
std::string not_downloadable_text(std::string_view name);

// The temporary download name: the whole path with ".part" appended.
std::string partial_file_path(std::string_view target);

// `name` unchanged when it is a plain model file name (ends in ".bin", no folder part, no leading ".",
// no NUL); else throws std::runtime_error "'{}' is not a model file name".
std::string validate_model_file_name(std::string_view name);

// A catalogue file must have exactly its size; any other file must not be empty.
bool is_complete_model_file(std::string_view name, std::uint64_t size,
                            std::span<const KnownModel> catalogue = KNOWN_MODELS);

}  // namespace versari::models
