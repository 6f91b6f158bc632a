// The size-then-digest check of a model file against its catalogue entry.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <stop_token>
#include <string>

#include <gtest/gtest.h>

#include "models/catalogue.h"
#include "models/verify.h"
#include "scratch_folder.h"

namespace {

namespace fs = std::filesystem;
using versari::models::KnownModel;
using versari::models::verify_model_checksum;
using versari::testing::ScratchFolder;

constexpr std::size_t kMiB = 1024 * 1024;
// 2 MiB of zero bytes: an exact multiple of the read size, so the pass ends on a read of 0 bytes.
constexpr KnownModel kTwoMiB{"ggml-two.bin",
                             "5647f05ec18958947d32874eeb788fa396a05d0bab7c1b71f112ceb7e9b31eee", 2 * kMiB};

// The stream is a temporary, so it is flushed and closed at the end of this statement and a check
// on the next line sees every byte. Opening it also truncates, which lets one path be rewritten
// with shorter content.
void write_file(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

TEST(ModelVerification, SizeFirstThenTheDigestNamingTheCatalogueFile) {
    ScratchFolder dir;
    const std::string zeros(2 * kMiB, '\0');
    // Same length as the good bytes, so the size check passes and only the digest, taken through
    // to the final byte, can tell them apart.
    std::string last_changed = zeros;
    last_changed.back() = '\x01';
    const KnownModel& tiny = versari::models::find_known_model("ggml-tiny.en.bin");
    // The name on disk ends in ".part" while the expected messages say "ggml-two.bin": the name
    // has to come from the catalogue entry, not from the path.
    const fs::path part = dir / "ggml-two.bin.part";

    struct Case {
        const char* what;
        std::string bytes;  // written to the ".part" file first
        const KnownModel& model;
        // Empty means the file matched; otherwise it holds the exact error text.
        std::optional<std::string> want;
    };
    const Case cases[] = {
        {"exact 2 MiB", zeros, kTwoMiB, std::nullopt},
        {"last byte changed", last_changed, kTwoMiB, "ggml-two.bin does not match its published SHA-256"},
        {"one byte short", zeros.substr(1), kTwoMiB, "ggml-two.bin is 2097151 bytes, expected 2097152"},
        {"one byte long", zeros + '\0', kTwoMiB, "ggml-two.bin is 2097153 bytes, expected 2097152"},
        {"empty against the real entry", "", tiny, "ggml-tiny.en.bin is 0 bytes, expected 77704715"},
    };
    for (const Case& c : cases) {
        write_file(part, c.bytes);
        EXPECT_EQ(verify_model_checksum(part, c.model), c.want) << c.what;
    }
}

TEST(ModelVerification, AFolderCountsAsEmptyAndAMissingFileCannotBeRead) {
    ScratchFolder dir;
    // A folder with the model's own name takes the size path, giving the same message as a 0-byte
    // file instead of a read error.
    fs::create_directory(dir / "ggml-two.bin");
    EXPECT_EQ(verify_model_checksum(dir / "ggml-two.bin", kTwoMiB),
              "ggml-two.bin is 0 bytes, expected 2097152");
    const fs::path missing = dir / "gone.bin";
    EXPECT_EQ(verify_model_checksum(missing, kTwoMiB),
              "Cannot read " + missing.string() + ": No such file or directory");
}

TEST(ModelVerification, AnUnreadableFileCannotBeOpened) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads any file";
    ScratchFolder dir;
    write_file(dir / "ggml-two.bin", std::string(2 * kMiB, '\0'));
    // Removing the file's permissions still leaves its size readable through the folder. The size
    // matches the entry, so the failure comes from opening it.
    fs::permissions(dir / "ggml-two.bin", fs::perms::none);
    EXPECT_EQ(verify_model_checksum(dir / "ggml-two.bin", kTwoMiB),
              "Cannot open " + (dir / "ggml-two.bin").string() + ": Permission denied");
}

TEST(ModelVerification, AStopEndsThePass) {
    ScratchFolder dir;
    write_file(dir / "ggml-two.bin", std::string(2 * kMiB, '\0'));
    std::stop_source stop;
    // Requested before the call, on bytes that would otherwise verify, so the message can only
    // come from the stop.
    stop.request_stop();
    EXPECT_EQ(verify_model_checksum(dir / "ggml-two.bin", kTwoMiB, stop.get_token()), "Verification stopped");
}

}  // namespace
