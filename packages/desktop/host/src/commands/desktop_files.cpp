#include "desktop_files.h"

#include <stdexcept>
#include <system_error>

#include "file_replace.h"
#include "utf8.h"

namespace versari::commands {
namespace {

namespace fs = std::filesystem;

[[noreturn]] void fail(std::string_view step, std::string_view reason) {
    throw std::runtime_error(std::string(step) + ": " + std::string(reason));
}

bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// Drops C0, DEL and C1 controls; the text is valid UTF-8 (it came as a JSON string).
std::string without_controls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            if (!is_control(byte)) out += text[i];
            continue;
        }
        // C1 controls are U+0080..U+009F, encoded as C2 80..C2 9F.
        if (byte == 0xC2 && i + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9F) {
                ++i;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

}  // namespace

std::string proposed_file_name(std::string_view suggested) {
    std::string name = without_controls(suggested);
    if (const size_t slash = name.rfind('/'); slash != std::string::npos) name.erase(0, slash + 1);
    if (name.empty() || name == "." || name == "..") return "untitled";
    return name;
}

std::optional<SaveFilter> save_filter(const std::optional<std::string>& name,
                                      const std::optional<std::vector<std::string>>& extensions) {
    if (!name.has_value() || !extensions.has_value() || extensions->empty()) return std::nullopt;
    SaveFilter filter{*name, {}};
    for (const std::string& extension : *extensions) filter.patterns.push_back("*." + extension);
    return filter;
}

std::string folder_path_text(const fs::path& folder) {
    const std::string& bytes = folder.native();
    if (!is_valid_utf8(bytes)) fail("Invalid folder path", "the folder's name is not valid UTF-8");
    return bytes;
}

void write_exported_file(const fs::path& path, std::string_view contents) {
    try {
        replace_file_contents(path, contents);
    } catch (const std::system_error& e) {
        fail("Cannot write file", e.code().message());
    }
}

void open_log_folder(const std::function<fs::path()>& log_folder,
                     const std::function<void(const fs::path&)>& open_path) {
    fs::path folder;
    try {
        folder = log_folder();
    } catch (const std::exception& e) {
        fail("Cannot find the log folder", e.what());
    }
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) fail("Cannot create the log folder", ec.message());
    try {
        open_path(folder);
    } catch (const std::exception& e) {
        fail("Cannot open the log folder", e.what());
    }
}

}  // namespace versari::commands
