/*
 * Checks the asset table built into the program against the page folder on disk that it was made
 * from. EmbeddedAssets wraps the generated table, and the tests compare its keys, bytes and script
 * hashes with values worked out afresh from the files. The folder and the table therefore have to
 * come from the same build, or the byte comparison fails.
 */
#include <gtest/gtest.h>
#include <sodium.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "manifest/embedded_assets.h"

namespace versari::manifest {
const AssetTable& test_page_assets();
}

namespace {

namespace fs = std::filesystem;
using versari::manifest::EmbeddedAssets;

const fs::path kPageDir = VERSARI_TEST_PAGE_DIR;

std::vector<std::uint8_t> read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(EmbeddedAssets, EveryFileOfTheFolderDecodesByteExact) {
    const EmbeddedAssets assets(versari::manifest::test_page_assets());
    std::set<std::string> on_disk;
    for (const auto& entry : fs::recursive_directory_iterator(kPageDir)) {
        if (!entry.is_regular_file()) continue;
        // Keys are the path below the folder with a leading slash, so assets/app.js there becomes
        // "/assets/app.js"; generic_string keeps the separators as forward slashes.
        const std::string key = "/" + fs::relative(entry.path(), kPageDir).generic_string();
        on_disk.insert(key);
        const auto bytes = assets.get(key);
        ASSERT_TRUE(bytes.has_value()) << key;
        EXPECT_EQ(*bytes, read_bytes(entry.path())) << key;
    }
    const auto keys = assets.keys();
    // The loop finds files missing from the table; this comparison also finds table entries with
    // no file on disk.
    EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()), on_disk);
}

TEST(EmbeddedAssets, LooksUpExactKeysOnly) {
    const EmbeddedAssets assets(versari::manifest::test_page_assets());
    for (const char* absent : {"", "/", "index.html", "/INDEX.HTML", "/index.htm", "/index.html/", "/assets",
                               "/assets/", "/../index.html"}) {
        EXPECT_FALSE(assets.get(absent).has_value()) << absent;
    }
    EXPECT_TRUE(assets.get("/index.html").has_value());
    // The length 12 takes in the 11 characters of the path plus the NUL, so a lookup that stopped
    // at the NUL would wrongly match.
    EXPECT_FALSE(assets.get(std::string_view("/index.html\0", 12)).has_value());
}

TEST(EmbeddedAssets, ListsAnInlineScriptHashForItsOwnPageOnly) {
    ASSERT_GE(sodium_init(), 0);
    const EmbeddedAssets assets(versari::manifest::test_page_assets());
    const auto html = read_bytes(kPageDir / "oauth-callback.html");
    const std::string text(html.begin(), html.end());
    // The 8 skips the opening tag itself, since the hash covers just the text between the tags,
    // whitespace included.
    const auto open = text.find("<script>") + 8;
    const std::string script = text.substr(open, text.find("</script>") - open);
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(script.data()), script.size());
    char b64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
    sodium_bin2base64(b64, sizeof b64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);

    EXPECT_EQ(assets.script_hashes("/oauth-callback.html"),
              std::vector<std::string>{"'sha256-" + std::string(b64) + "'"});
    EXPECT_TRUE(assets.script_hashes("/index.html").empty());
    EXPECT_TRUE(assets.script_hashes("/no-such-page.html").empty());
}

TEST(EmbeddedAssets, AnEmptyTableFindsNothing) {
    const versari::manifest::AssetTable empty{1, {}, {}, nullptr, {}, {}};
    const EmbeddedAssets assets(empty);
    EXPECT_FALSE(assets.get("/index.html").has_value());
    EXPECT_TRUE(assets.keys().empty());
}

}  // namespace
