// The desktop file commands' own rules: proposed names, filters, folder texts, the log folder.
#include "commands/desktop_files.h"

#include <gtest/gtest.h>

#include "scratch_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace versari::commands;
using versari::testing::read_bytes;
using versari::testing::ScratchFolder;
using versari::testing::write_bytes;

std::string error_of(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no error)";
}

TEST(ProposedFileName, KeepsOnlyALastComponentWithoutControls) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"versari-settings.json", "versari-settings.json"},
        {"../../.bashrc", ".bashrc"},
        {"/etc/passwd", "passwd"},
        {std::string("a\0b", 3), "ab"},
        {"tab\there\n.txt", "tabhere.txt"},
        {"c1\xC2\x85name", "c1name"},
        {"Ballade für Zoë – 2.md", "Ballade für Zoë – 2.md"},
        {"back\\slash.txt", "back\\slash.txt"},
        {"", "untitled"},
        {".", "untitled"},
        {"..", "untitled"},
        {"songs/", "untitled"},
        {"\x01\x02", "untitled"},
    };
    for (const auto& [suggested, proposed] : cases) {
        EXPECT_EQ(proposed_file_name(suggested), proposed) << "for " << suggested;
    }
}

TEST(SaveFilter, OnlyWhenBothKeysAndSomeExtension) {
    using Extensions = std::optional<std::vector<std::string>>;
    EXPECT_FALSE(save_filter("Skins", std::nullopt));
    EXPECT_FALSE(save_filter(std::nullopt, Extensions{{"skn"}}));
    EXPECT_FALSE(save_filter("Skins", Extensions{std::vector<std::string>{}}));
    EXPECT_FALSE(save_filter(std::nullopt, std::nullopt));

    const auto filter = save_filter("Markdown", Extensions{{"md", "markdown"}});
    ASSERT_TRUE(filter);
    EXPECT_EQ(filter->name, "Markdown");
    EXPECT_EQ(filter->patterns, (std::vector<std::string>{"*.md", "*.markdown"}));
}

TEST(FolderPathText, AnswersUtf8AndRefusesOtherBytes) {
    EXPECT_EQ(folder_path_text("/home/zoë/Lieder"), "/home/zoë/Lieder");
    EXPECT_EQ(error_of([] { folder_path_text("/home/z\xFF"); }),
              "Invalid folder path: the folder's name is not valid UTF-8");
    EXPECT_EQ(error_of([] { folder_path_text("/home/\xED\xA0\x80"); }),  // an encoded surrogate
              "Invalid folder path: the folder's name is not valid UTF-8");
}

TEST(WriteExportedFile, FailureCarriesTheSystemsReason) {
    ScratchFolder dir;
    EXPECT_EQ(error_of([&] { write_exported_file(dir / "gone" / "a.txt", "x"); }),
              "Cannot write file: No such file or directory");
    write_exported_file(dir / "a.txt", "x\r\n");
    EXPECT_EQ(read_bytes(dir / "a.txt"), "x\r\n");
}

TEST(OpenLogFolder, CreatesTheMissingFolderAndHandsItOver) {
    ScratchFolder dir;
    const fs::path logs = dir / "state" / "com.versari.desktop" / "logs";
    std::vector<fs::path> opened;
    open_log_folder([&] { return logs; }, [&](const fs::path& p) { opened.push_back(p); });
    EXPECT_TRUE(fs::is_directory(logs));
    EXPECT_EQ(opened, std::vector<fs::path>{logs});
}

TEST(OpenLogFolder, GivesTheOpenerTheRawBytesOfTheName) {
    ScratchFolder dir;
    const fs::path logs = dir / "st\xFFte";
    std::vector<fs::path> opened;
    open_log_folder([&] { return logs; }, [&](const fs::path& p) { opened.push_back(p); });
    EXPECT_EQ(opened, std::vector<fs::path>{logs});
}

TEST(OpenLogFolder, EachStepNamesItsFailure) {
    ScratchFolder dir;
    write_bytes(dir / "state", "a file where a folder should be");
    const auto never_opened = [](const fs::path& p) { ADD_FAILURE() << "opened " << p; };
    EXPECT_EQ(error_of([&] {
                  open_log_folder([]() -> fs::path { throw std::runtime_error("unknown path"); },
                                  never_opened);
              }),
              "Cannot find the log folder: unknown path");
    EXPECT_EQ(error_of([&] { open_log_folder([&] { return dir / "state" / "logs"; }, never_opened); }),
              "Cannot create the log folder: Not a directory");
    EXPECT_EQ(error_of([&] {
                  open_log_folder(
                      [&] { return dir / "logs"; },
                      [](const fs::path&) { throw std::runtime_error("no handler for folders"); });
              }),
              "Cannot open the log folder: no handler for folders");
}

}  // namespace
