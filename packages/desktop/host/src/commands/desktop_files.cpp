#include "desktop_files.h"

#include <system_error>

#include "commands/file_replace.h"
#include "commands/utf8.h"
#include "versari/fw/args.h"
#include "versari/fw/error.h"
#include "versari/fw/plugins/opener.h"

namespace versari::commands {
namespace {

namespace fs = std::filesystem;

// Bounds of what the save chooser is asked to show: a name and filter the user can read. Each pattern
// costs the chooser work for every file it lists.
constexpr std::size_t kMaxSuggestedNameBytes = 4096;
constexpr std::size_t kMaxFilterNameBytes = 256;
constexpr std::size_t kMaxFilterExtensions = 100;
constexpr std::size_t kMaxFilterExtensionBytes = 64;

[[noreturn]] void fail(std::string_view step, std::string_view reason) {
    throw fw::CommandError(std::string(step) + ": " + std::string(reason));
}

bool is_control(unsigned char c) { return c < 0x20 || c == 0x7F; }

// Drops C0, DEL and C1 controls; the text is valid UTF-8 (it came as a JSON string).
std::string without_controls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (is_control(byte)) continue;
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

// Awaits the chooser; a dropped answer becomes "<step>: channel closed".
fw::Task<fw::dialog::Choice> await_choice(fw::Task<fw::dialog::Choice> chooser, std::string_view step) {
    std::optional<std::string> closed;
    fw::dialog::Choice choice;
    try {
        choice = co_await std::move(chooser);
    } catch (const fw::ChannelClosed& e) {
        closed = e.what();
    }
    if (closed) fail(step, *closed);
    co_return choice;
}

fs::path local_path(const fw::dialog::FilePath& entry, std::string_view step) {
    try {
        return entry.into_path();
    } catch (const fw::Error& e) {
        fail(step, e.what());
    }
}

}  // namespace

std::string proposed_file_name(std::string_view suggested) {
    std::string name = without_controls(suggested);
    if (const size_t slash = name.rfind('/'); slash != std::string::npos) name.erase(0, slash + 1);
    if (name.empty() || name == "." || name == "..") return "untitled";
    return name;
}

std::optional<fw::dialog::FileFilter> save_filter(const std::optional<std::string>& name,
                                                  const std::optional<std::vector<std::string>>& extensions) {
    if (!name.has_value() || !extensions.has_value() || extensions->empty()) return std::nullopt;
    return fw::dialog::FileFilter{*name, *extensions};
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

namespace {

void check_export_limits(std::string_view suggested, const std::optional<std::string>& filter_name,
                         const std::optional<std::vector<std::string>>& filter_extensions) {
    const auto refuse = [](std::string_view what, std::size_t limit, std::size_t got) {
        fail("Invalid export request", std::string(what) + " must be at most " + std::to_string(limit) +
                                           " (got " + std::to_string(got) + ")");
    };
    if (suggested.size() > kMaxSuggestedNameBytes) {
        refuse("suggestedName in bytes", kMaxSuggestedNameBytes, suggested.size());
    }
    if (filter_name && filter_name->size() > kMaxFilterNameBytes) {
        refuse("filterName in bytes", kMaxFilterNameBytes, filter_name->size());
    }
    if (!filter_extensions) return;
    if (filter_extensions->size() > kMaxFilterExtensions) {
        refuse("the number of filterExtensions", kMaxFilterExtensions, filter_extensions->size());
    }
    for (const std::string& extension : *filter_extensions) {
        if (extension.size() > kMaxFilterExtensionBytes) {
            refuse("a filter extension in bytes", kMaxFilterExtensionBytes, extension.size());
        }
    }
}

}  // namespace

fw::Task<fw::Json> export_text_file(const fw::Invocation& inv) {
    const std::string suggested = fw::args::read_string(inv, "suggestedName");
    const std::string contents = fw::args::read_string(inv, "contents");
    const auto filter_name = fw::args::read_optional_string(inv, "filterName");
    const auto filter_extensions = fw::args::read_optional_strings(inv, "filterExtensions");
    // The page asks for the written path when its confirmation names the file; other callers keep true.
    const bool answer_path = fw::args::read_optional_bool(inv, "answerPath").value_or(false);
    check_export_limits(suggested, filter_name, filter_extensions);

    fw::dialog::SaveRequest request{.title = {},
                                    .suggested_name = proposed_file_name(suggested),
                                    .filter = save_filter(filter_name, filter_extensions)};
    const fw::dialog::Choice chosen =
        co_await await_choice(fw::dialog::save_file(inv.handle, std::move(request)), "Save dialog failed");
    if (!chosen) co_return fw::Json(false);
    const fs::path target = local_path(*chosen, "Invalid save path");
    // A large text takes a while to reach the disk; the blocking pool waits for it, not a command worker.
    std::optional<std::string> failed;
    co_await inv.handle.runtime().blocking().spawn([&] {
        try {
            write_exported_file(target, contents);
        } catch (const fw::CommandError& e) {
            failed = e.what();
        }
    });
    if (failed) throw fw::CommandError(*failed);
    // A name that is not UTF-8 cannot travel as text; the file is written all the same, so plain true.
    if (answer_path && is_valid_utf8(target.native())) co_return fw::Json(target.native());
    co_return fw::Json(true);
}

fw::Task<fw::Json> pick_folder(const fw::Invocation& inv) {
    const fw::dialog::Choice chosen =
        co_await await_choice(fw::dialog::pick_folder(inv.handle), "Folder dialog failed");
    if (!chosen) co_return fw::Json(nullptr);
    co_return fw::Json(folder_path_text(local_path(*chosen, "Invalid folder path")));
}

fw::Json open_log_folder(const fw::Invocation& inv) {
    fs::path folder;
    try {
        folder = inv.handle.app_log_dir();
    } catch (const fw::Error& e) {
        fail("Cannot find the log folder", e.what());
    }
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) fail("Cannot create the log folder", ec.message());
    // The raw path: a lossy text of a non-UTF-8 name would name another folder.
    try {
        fw::opener::from(inv.handle).open_path(folder);
    } catch (const std::exception& e) {
        fail("Cannot open the log folder", e.what());
    }
    return fw::Json(nullptr);
}

}  // namespace versari::commands
