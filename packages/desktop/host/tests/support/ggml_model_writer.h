#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace versari::testing {

// The shape of a Whisper model in ggml's file layout. The weight type is 32-bit float (ftype 0) or 16-bit
// float (ftype 1), which also decides the convolutions' type.
struct WhisperDims {
    std::int32_t audio_ctx = 4;
    std::int32_t state = 8;
    std::int32_t heads = 2;
    std::int32_t layers = 1;
    std::int32_t text_ctx = 4;
    std::int32_t ftype = 0;
};

// Writes a Whisper model with every tensor in whisper.cpp's order of names, made from the mel filters and
// vocabulary of `header_source` (a ggml Whisper file, e.g. the test model that holds no weights). The weights
// are zeros; they are left as a hole in the file, so a model of hundreds of megabytes costs no disk.
inline void write_whisper_model(const std::filesystem::path& path, const std::vector<char>& header_source,
                                const WhisperDims& dims) {
    const auto i32_at = [&](std::size_t at) {
        std::int32_t value = 0;
        std::memcpy(&value, header_source.data() + at, sizeof value);
        return value;
    };
    std::vector<char> bytes(header_source.begin(), header_source.begin() + 4);
    const auto put = [&](std::int32_t value) {
        const auto* raw = reinterpret_cast<const char*>(&value);
        bytes.insert(bytes.end(), raw, raw + sizeof value);
    };
    const std::int32_t n_vocab = i32_at(4);
    const std::int32_t n_mels = i32_at(4 + 9 * 4);
    for (const std::int32_t v : {n_vocab, dims.audio_ctx, dims.state, dims.heads, dims.layers, dims.text_ctx,
                                 dims.state, dims.heads, dims.layers, n_mels, dims.ftype}) {
        put(v);
    }
    // Mel filters and vocabulary as they are.
    std::size_t end = 48;
    end += 8 + static_cast<std::size_t>(i32_at(end)) * static_cast<std::size_t>(i32_at(end + 4)) * 4;
    const std::int32_t tokens = i32_at(end);
    end += 4;
    for (std::int32_t i = 0; i < tokens; ++i) end += 4 + static_cast<std::uint32_t>(i32_at(end));
    bytes.insert(bytes.end(), header_source.begin() + 48,
                 header_source.begin() + static_cast<std::ptrdiff_t>(end));

    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::uint64_t size = bytes.size();
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    const std::int32_t weight = dims.ftype == 0 ? 0 : 1;
    const auto tensor = [&](const std::string& name, std::int32_t type, std::vector<std::int32_t> ne) {
        bytes.clear();
        put(static_cast<std::int32_t>(ne.size()));
        put(static_cast<std::int32_t>(name.size()));
        put(type);
        std::uint64_t elements = 1;
        for (const std::int32_t n : ne) {
            put(n);
            elements *= static_cast<std::uint64_t>(n);
        }
        bytes.insert(bytes.end(), name.begin(), name.end());
        out.seekp(static_cast<std::streamoff>(size));
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        size += bytes.size() + elements * (type == 0 ? 4 : 2);
    };
    const std::int32_t s = dims.state;
    const auto mlp = [&](const std::string& p) {
        tensor(p + "mlp_ln.weight", 0, {s});
        tensor(p + "mlp_ln.bias", 0, {s});
        tensor(p + "mlp.0.weight", weight, {s, 4 * s});
        tensor(p + "mlp.0.bias", 0, {4 * s});
        tensor(p + "mlp.2.weight", weight, {4 * s, s});
        tensor(p + "mlp.2.bias", 0, {s});
    };
    const auto attention = [&](const std::string& p) {
        tensor(p + "_ln.weight", 0, {s});
        tensor(p + "_ln.bias", 0, {s});
        tensor(p + ".query.weight", weight, {s, s});
        tensor(p + ".query.bias", 0, {s});
        tensor(p + ".key.weight", weight, {s, s});
        tensor(p + ".value.weight", weight, {s, s});
        tensor(p + ".value.bias", 0, {s});
        tensor(p + ".out.weight", weight, {s, s});
        tensor(p + ".out.bias", 0, {s});
    };
    tensor("encoder.positional_embedding", 0, {s, dims.audio_ctx});
    tensor("encoder.conv1.weight", weight, {3, n_mels, s});
    tensor("encoder.conv1.bias", 0, {1, s});
    tensor("encoder.conv2.weight", weight, {3, s, s});
    tensor("encoder.conv2.bias", 0, {1, s});
    tensor("encoder.ln_post.weight", 0, {s});
    tensor("encoder.ln_post.bias", 0, {s});
    for (std::int32_t i = 0; i < dims.layers; ++i) {
        mlp("encoder.blocks." + std::to_string(i) + ".");
        attention("encoder.blocks." + std::to_string(i) + ".attn");
    }
    tensor("decoder.positional_embedding", 0, {s, dims.text_ctx});
    tensor("decoder.token_embedding.weight", weight, {s, n_vocab});
    tensor("decoder.ln.weight", 0, {s});
    tensor("decoder.ln.bias", 0, {s});
    for (std::int32_t i = 0; i < dims.layers; ++i) {
        const std::string block = "decoder.blocks." + std::to_string(i) + ".";
        mlp(block);
        attention(block + "attn");
        attention(block + "cross_attn");
    }
    out.close();
    std::filesystem::resize_file(path, size);
}

}  // namespace versari::testing
