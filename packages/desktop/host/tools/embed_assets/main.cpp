// Build-time generator of an embedded-files table: every file of a page folder, brotli-compressed into one
// blob (pulled into the object with `.incbin`, so the compiler never parses megabytes of array literals), a
// perfect hash over the paths and the content-policy hashes of each HTML page's inline scripts.
//
//   embed_assets --dist DIR --out FILE.cpp --blob FILE.bin --name SYMBOL [--global-script FILE]... [--quality
//   N]

#include <brotli/encode.h>
#include <sodium.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "inline_scripts.h"
#include "perfect_hash.h"

namespace fs = std::filesystem;
using versari::embed::build_perfect_hash;
using versari::embed::csp_script_hash;
using versari::embed::inline_scripts;

namespace {

struct Options {
    fs::path dist;
    fs::path out;
    fs::path blob;
    std::string name;
    std::vector<fs::path> global_scripts;
    int quality = 9;
};

struct File {
    std::string key;
    std::string bytes;
    std::string compressed;
    std::vector<std::string> hashes;
};

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("Cannot read " + path.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path& path, std::string_view bytes) {
    fs::create_directories(path.parent_path());
    const fs::path tmp = path.string() + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()))) {
            throw std::runtime_error("Cannot write " + tmp.string());
        }
    }
    fs::rename(tmp, path);
}

std::string compress(const std::string& bytes, int quality) {
    std::string out(std::max<std::size_t>(BrotliEncoderMaxCompressedSize(bytes.size()), 16), '\0');
    std::size_t size = out.size();
    if (!BrotliEncoderCompress(quality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                               reinterpret_cast<const uint8_t*>(bytes.data()), &size,
                               reinterpret_cast<uint8_t*>(out.data()))) {
        throw std::runtime_error("brotli compression failed");
    }
    out.resize(size);
    return out;
}

// A C++ string literal that holds any bytes: printable ASCII as is, everything else as three-digit octal.
std::string literal(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u < 0x7f && c != '"' && c != '\\' && c != '?') {
            out += c;
        } else {
            char buf[5];
            std::snprintf(buf, sizeof buf, "\\%03o", u);
            out += buf;
        }
    }
    return out + "\"";
}

std::string hex_digest(std::string_view bytes) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    char text[crypto_hash_sha256_BYTES * 2 + 1];
    sodium_bin2hex(text, sizeof text, digest, sizeof digest);
    return text;
}

bool ends_with(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) throw std::runtime_error("missing value after " + arg);
        const std::string value = argv[++i];
        if (arg == "--dist") {
            o.dist = value;
        } else if (arg == "--out") {
            o.out = value;
        } else if (arg == "--blob") {
            o.blob = value;
        } else if (arg == "--name") {
            o.name = value;
        } else if (arg == "--global-script") {
            o.global_scripts.emplace_back(value);
        } else if (arg == "--quality") {
            o.quality = std::stoi(value);
        } else {
            throw std::runtime_error("unknown option " + arg);
        }
    }
    if (o.out.empty() || o.blob.empty() || o.name.empty() || o.dist.empty()) {
        throw std::runtime_error(
            "usage: embed_assets --dist DIR --out FILE.cpp --blob FILE.bin --name SYMBOL");
    }
    return o;
}

std::vector<File> collect(const fs::path& dist) {
    std::vector<File> files;
    if (!fs::is_directory(dist)) return files;  // no page built: an empty table, every request answers 404
    for (const auto& entry : fs::recursive_directory_iterator(dist)) {
        if (!entry.is_regular_file()) continue;
        File f;
        f.key = "/" + fs::relative(entry.path(), dist).generic_string();
        f.bytes = read_file(entry.path());
        files.push_back(std::move(f));
    }
    std::sort(files.begin(), files.end(), [](const File& a, const File& b) { return a.key < b.key; });
    return files;
}

void compress_all(std::vector<File>& files, int quality) {
    std::atomic<std::size_t> next{0};
    const unsigned workers = std::max(1u, std::min<unsigned>(std::thread::hardware_concurrency(), 8));
    std::vector<std::jthread> pool;
    for (unsigned w = 0; w < workers; ++w) {
        pool.emplace_back([&] {
            for (std::size_t i = next++; i < files.size(); i = next++) {
                files[i].compressed = compress(files[i].bytes, quality);
            }
        });
    }
}

std::string generate(const Options& o, std::vector<File>& files,
                     const std::vector<std::string>& global_hashes, std::string_view blob) {
    std::vector<std::string> keys;
    for (const auto& f : files) keys.push_back(f.key);
    const auto layout = build_perfect_hash(keys);

    std::vector<const File*> slots(files.size(), nullptr);
    std::vector<std::uint64_t> offsets(files.size());
    std::uint64_t offset = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
        offsets[i] = offset;
        offset += files[i].compressed.size();
        slots[layout.slot_of[i]] = &files[i];
    }

    std::ostringstream cpp;
    cpp << "// Generated by embed_assets from " << o.dist.generic_string() << "; do not edit.\n"
        << "// Blob " << o.blob.filename().string() << ", SHA-256 " << hex_digest(blob) << ".\n\n"
        << "#include <array>\n#include <cstdint>\n#include <string_view>\n\n#include "
           "\"manifest/asset_table.h\"\n\n";
    const std::string blob_symbol = o.name + "_blob";
    cpp << "__asm__(\n"
        << "    \".section .rodata." << blob_symbol << ",\\\"a\\\",@progbits\\n\"\n"
        << "    \".global " << blob_symbol << "\\n\"\n"
        << "    \".type " << blob_symbol << ", @object\\n\"\n"
        << "    \".balign 16\\n\"\n"
        << "    \"" << blob_symbol << ":\\n\"\n"
        << "    \".incbin \\\"" << fs::absolute(o.blob).generic_string() << "\\\"\\n\"\n"
        << "    \".byte 0\\n\"\n"
        << "    \".size " << blob_symbol << ", . - " << blob_symbol << "\\n\"\n"
        << "    \".previous\\n\");\n\n"
        << "extern \"C\" const unsigned char " << blob_symbol << "[];\n\n"
        << "namespace {\n\nusing versari::manifest::AssetEntry;\n\n";

    cpp << "constexpr std::array<std::uint32_t, " << layout.displacements.size() << "> kDisplacements{{";
    for (std::size_t i = 0; i < layout.displacements.size(); ++i)
        cpp << (i ? ", " : "") << layout.displacements[i];
    cpp << "}};\n\n";

    std::vector<std::string> page_hashes;
    cpp << "constexpr std::array<AssetEntry, " << slots.size() << "> kSlots{{\n";
    for (const File* f : slots) {
        const auto index = static_cast<std::size_t>(f - files.data());
        cpp << "    {" << literal(f->key) << ", " << offsets[index] << "u, " << f->compressed.size() << "u, "
            << f->bytes.size() << "u, " << page_hashes.size() << "u, " << f->hashes.size() << "u},\n";
        page_hashes.insert(page_hashes.end(), f->hashes.begin(), f->hashes.end());
    }
    cpp << "}};\n\n";

    const auto write_list = [&](const char* name, const std::vector<std::string>& list) {
        cpp << "constexpr std::array<std::string_view, " << list.size() << "> " << name << "{{";
        for (std::size_t i = 0; i < list.size(); ++i) cpp << (i ? ", " : "") << literal(list[i]);
        cpp << "}};\n";
    };
    write_list("kGlobalScriptHashes", global_hashes);
    write_list("kPageScriptHashes", page_hashes);

    cpp << "\n}  // namespace\n\nnamespace versari::manifest {\n\n"
        << "const AssetTable& " << o.name << "() {\n"
        << "    static constexpr AssetTable table{" << layout.seed << "u, kDisplacements, kSlots, "
        << blob_symbol << ", kGlobalScriptHashes, kPageScriptHashes};\n"
        << "    return table;\n}\n\n}  // namespace versari::manifest\n";
    return cpp.str();
}

}  // namespace

int main(int argc, char** argv) {
    try {
        if (sodium_init() < 0) throw std::runtime_error("libsodium could not start");
        const Options o = parse(argc, argv);
        std::vector<File> files = collect(o.dist);
        for (auto& f : files) {
            if (!ends_with(f.key, ".html")) continue;
            for (const auto script : inline_scripts(f.bytes)) f.hashes.push_back(csp_script_hash(script));
        }
        std::vector<std::string> global_hashes;
        for (const auto& path : o.global_scripts) global_hashes.push_back(csp_script_hash(read_file(path)));
        compress_all(files, o.quality);

        std::string blob;
        for (const auto& f : files) blob += f.compressed;
        write_file(o.blob, blob);
        write_file(o.out, generate(o, files, global_hashes, blob));
        std::cout << "embed_assets: " << files.size() << " files, " << blob.size() << " bytes compressed\n";
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "embed_assets: " << e.what() << "\n";
        return 1;
    }
}
