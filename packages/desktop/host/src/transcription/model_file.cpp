#include "transcription/model_file.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string_view>
#include <system_error>

namespace versari::transcription {
namespace {

constexpr std::string_view kGgmlMagic = "lmgg";  // 0x67676d6c, little-endian
constexpr std::string_view kSileroType = "silero";
constexpr std::streamoff kHyperParameters = 11 * 4;

bool read_i32(std::ifstream& file, std::int32_t& value) {
    file.read(reinterpret_cast<char*>(&value), sizeof value);
    return file.gcount() == sizeof value;
}

// A Whisper file holds hyper-parameters, mel filters and the vocabulary, then the weights. whisper.cpp
// reads past the end of a file cut before the weights without noticing and takes it for a model without
// weights, so an incomplete download would load and then fail on every run. (A file cut inside the
// weights is refused by whisper.cpp itself.)
bool reaches_the_weights(std::ifstream& file, std::uintmax_t size) {
    const auto fits = [&](std::streamoff at) { return at >= 0 && static_cast<std::uintmax_t>(at) <= size; };
    std::streamoff at = 4 + kHyperParameters;
    std::int32_t n_mel = 0;
    std::int32_t n_fft = 0;
    file.seekg(at);
    if (!read_i32(file, n_mel) || !read_i32(file, n_fft) || n_mel < 0 || n_fft < 0) {
        return false;
    }
    const std::uintmax_t filter_values =
        std::uintmax_t{static_cast<std::uint32_t>(n_mel)} * static_cast<std::uint32_t>(n_fft);
    if (filter_values > size / 4) {
        return false;
    }
    at += 8 + static_cast<std::streamoff>(filter_values * 4);
    std::int32_t n_vocab = 0;
    file.seekg(at);
    if (!fits(at + 4) || !read_i32(file, n_vocab) || n_vocab < 0) {
        return false;
    }
    at += 4;
    for (std::int32_t i = 0; i < n_vocab; ++i) {
        std::int32_t length = 0;
        if (!read_i32(file, length)) {
            return false;
        }
        at += 4 + static_cast<std::uint32_t>(length);
        if (!fits(at)) {
            return false;
        }
        file.seekg(at);
    }
    return true;
}

}  // namespace

Result<ModelFileKind> inspect_model_file(const std::filesystem::path& path) {
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (error || !std::filesystem::exists(status)) {
        return fail(error && error != std::errc::no_such_file_or_directory ? error.message()
                                                                           : "file not found");
    }
    if (!std::filesystem::is_regular_file(status)) {
        return fail("not a regular file");
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return fail(std::strerror(errno));
    }
    std::array<char, 4 + 4 + kSileroType.size()> head{};
    file.read(head.data(), head.size());
    const auto got = static_cast<std::size_t>(file.gcount());
    if (got < 8 || std::string_view(head.data(), 4) != kGgmlMagic) {
        return fail("not a ggml model file");
    }
    std::int32_t type_length = 0;
    std::memcpy(&type_length, head.data() + 4, sizeof type_length);
    if (got == head.size() && type_length >= static_cast<std::int32_t>(kSileroType.size()) &&
        std::string_view(head.data() + 8, kSileroType.size()) == kSileroType) {
        return ModelFileKind::Silero;
    }
    file.clear();
    if (!reaches_the_weights(file, std::filesystem::file_size(path, error)) || error) {
        return fail("the file is cut short (incomplete download?)");
    }
    return ModelFileKind::Whisper;
}

}  // namespace versari::transcription
