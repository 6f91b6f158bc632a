/*
 * Checks how a requested host and path turn into an embedded file, its MIME type and its content
 * security policy. Most tests build a resolver over the same test asset table and call serve, then
 * look at the key, type, policy or body of the answer; request_key and mime_type are also tested
 * on their own. A path that matches no file falls back to the start page, so a refused path shows
 * up as "/index.html" and not as an empty answer. Empty answers are expected for a foreign host or
 * an empty asset table.
 */
#include <gtest/gtest.h>

#include <string>

#include "manifest/asset_resolver.h"

namespace versari::manifest {
const AssetTable& test_page_assets();
}

namespace {

using namespace versari::manifest;

const std::string kPolicy =
    "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data: blob:; font-src 'self' data:; media-src 'self' blob:; "
    "connect-src 'self' https: http://127.0.0.1:8787; worker-src 'self' blob:; object-src 'none'; "
    "base-uri 'self'; frame-ancestors 'none'; form-action 'self'";

EmbeddedAssetResolver resolver() {
    return EmbeddedAssetResolver(EmbeddedAssets(test_page_assets()), ContentPolicy("http://127.0.0.1:8787"));
}

// One request and the table key it must end at; name becomes the suffix of the generated test's
// name, so it has to be unique and made of letters, digits and underscores.
struct ResolveCase {
    const char* name;
    const char* path;
    const char* key;
};

class Resolve : public ::testing::TestWithParam<ResolveCase> {};

TEST_P(Resolve, ServesTheFileThePathNames) {
    const auto served = resolver().serve("localhost", GetParam().path);
    ASSERT_TRUE(served.has_value());
    EXPECT_EQ(served->key, GetParam().key);
}

// The rows cover direct hits, the added ".html", the index page of a folder and the fallback to
// the start page. One trailing slash is dropped, so "/assets/app.js/" finds the script, but with
// two of them the path matches nothing. Matching is case-sensitive and happens after
// percent-decoding: "%61pp.js" becomes "app.js". Paths with dot-dot parts, encoded or plain, end
// at the start page like unknown routes.
INSTANTIATE_TEST_SUITE_P(
    Paths, Resolve,
    ::testing::Values(ResolveCase{"empty", "", "/index.html"}, ResolveCase{"root", "/", "/index.html"},
                      ResolveCase{"start_page", "/index.html", "/index.html"},
                      ResolveCase{"script", "/assets/app.js", "/assets/app.js"},
                      ResolveCase{"trailing_slash", "/assets/app.js/", "/assets/app.js"},
                      ResolveCase{"html_appended", "/oauth-callback", "/oauth-callback.html"},
                      ResolveCase{"folder_index", "/docs", "/docs/index.html"},
                      ResolveCase{"folder_index_slash", "/docs/", "/docs/index.html"},
                      ResolveCase{"app_route", "/songs/42", "/index.html"},
                      ResolveCase{"percent_encoded", "/files/%C3%BCn%C3%AF%20code.txt",
                                  "/files/ünï code.txt"},
                      ResolveCase{"encoded_letters", "/assets/%61pp.js", "/assets/app.js"},
                      ResolveCase{"case_variant", "/Assets/App.js", "/index.html"},
                      ResolveCase{"encoded_dot_dot", "/%2e%2e/%2e%2e/etc/passwd", "/index.html"},
                      ResolveCase{"plain_dot_dot", "/../../etc/passwd", "/index.html"},
                      ResolveCase{"invalid_utf8", "/a%FF", "/index.html"},
                      ResolveCase{"broken_escape", "/assets/app.js%2", "/index.html"},
                      ResolveCase{"query_ignored", "/assets/app.js?v=2", "/assets/app.js"},
                      ResolveCase{"two_trailing_slashes", "/assets/app.js//", "/index.html"},
                      ResolveCase{"double_leading_slash", "//index.html", "/index.html"}),
    [](const auto& info) { return std::string(info.param.name); });

// EF BF BD is U+FFFD in UTF-8. A sequence cut short counts as one error, so E2 82 gives a single
// replacement. ED A0 80 gives three, because A0 may not follow ED and each byte is then replaced
// by itself.
TEST(RequestKey, DecodesInvalidUtf8AsReplacementCharacters) {
    EXPECT_EQ(request_key("/a%FF"), "/a\xEF\xBF\xBD");
    EXPECT_EQ(request_key("/%C3"), "/\xEF\xBF\xBD");
    EXPECT_EQ(request_key("/%E2%82"), "/\xEF\xBF\xBD");
    EXPECT_EQ(request_key("/%C3%A9"), "/\xC3\xA9");
    EXPECT_EQ(request_key("/%ED%A0%80"), "/\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // no surrogates
    EXPECT_EQ(request_key("/"), "/index.html");
}

// The last extension of the last path segment decides, so "tesseract-core.wasm.js" is JavaScript
// and the dot in the folder "a.v1" does not count for README. The comparison is case-sensitive:
// "/INDEX.HTML" gets the general binary type, as does a name with no extension.
TEST(MimeType, ByExtension) {
    const std::pair<const char*, const char*> cases[] = {
        {"/index.html", "text/html; charset=utf-8"},
        {"/assets/index-AlsxOtGF.js", "text/javascript"},
        {"/assets/pdf.worker.min-B_fnEKel.mjs", "text/javascript"},
        {"/tesseract/tesseract-core.wasm", "application/wasm"},
        {"/tesseract/tesseract-core.wasm.js", "text/javascript"},
        {"/assets/index.css", "text/css"},
        {"/help-assets/a.png", "image/png"},
        {"/favicon.ico", "image/x-icon"},
        {"/sounds/clave.wav", "audio/wav"},
        {"/data.json", "application/json"},
        {"/logo.svg", "image/svg+xml"},
        {"/fonts/a.woff2", "font/woff2"},
        {"/assets/noise.bin", "application/octet-stream"},
        {"/LICENSE", "application/octet-stream"},
        {"/a.v1/README", "application/octet-stream"},
        {"/INDEX.HTML", "application/octet-stream"},
    };
    for (const auto& [path, type] : cases) EXPECT_EQ(mime_type(path), type) << path;
}

TEST(EmbeddedAssetResolver, SendsThePolicyWithHtmlOnly) {
    const auto r = resolver();
    const auto index = r.serve("localhost", "/");
    ASSERT_TRUE(index.has_value());
    EXPECT_EQ(index->mime, "text/html; charset=utf-8");
    EXPECT_EQ(index->content_security_policy, kPolicy);

    const auto script = r.serve("localhost", "/assets/app.js");
    ASSERT_TRUE(script.has_value());
    EXPECT_EQ(script->mime, "text/javascript");
    // The policy must be absent here, not merely empty.
    EXPECT_FALSE(script->content_security_policy.has_value());

    const auto wasm = r.serve("localhost", "/assets/mod.wasm");
    ASSERT_TRUE(wasm.has_value());
    EXPECT_EQ(wasm->mime, "application/wasm");
    EXPECT_EQ(wasm->body.size(), 8u);
}

TEST(EmbeddedAssetResolver, AddsThePageHashToItsScriptSourcesOnly) {
    const auto r = resolver();
    const auto oauth = r.serve("localhost", "/oauth-callback");
    ASSERT_TRUE(oauth.has_value());
    // The expected hash comes from the same asset table by the page's key, so this test checks
    // where the hash is put and not how it is computed.
    const auto hashes = EmbeddedAssets(test_page_assets()).script_hashes("/oauth-callback.html");
    ASSERT_EQ(hashes.size(), 1u);
    std::string expected = kPolicy;
    const std::string script_src = "script-src 'self' 'wasm-unsafe-eval'";
    // find plus the length of the search text is the position just behind 'wasm-unsafe-eval' and
    // before the semicolon, so the hash with its leading space becomes the last source of
    // script-src.
    expected.insert(expected.find(script_src) + script_src.size(), " " + hashes[0]);
    EXPECT_EQ(oauth->content_security_policy, expected);
    // The start page and the folder page do not get it.
    EXPECT_EQ(r.serve("localhost", "/docs")->content_security_policy, kPolicy);
}

TEST(EmbeddedAssetResolver, ServesOnlyTheHostLocalhost) {
    const auto r = resolver();
    // The host is compared exactly: other letter case, a trailing dot or a port is enough to
    // refuse it, even though the path names an existing file.
    for (const char* host : {"", "127.0.0.1", "LOCALHOST", "localhost.", "evil.example", "localhost:80"}) {
        EXPECT_FALSE(r.serve(host, "/index.html").has_value()) << host;
    }
}

TEST(EmbeddedAssetResolver, AnEmptyPageAnswersNotFound) {
    const AssetTable empty{1, {}, {}, nullptr, {}, {}};
    const EmbeddedAssetResolver r(EmbeddedAssets(empty), ContentPolicy("http://127.0.0.1:8787"));
    // With no start page in the table the fallback has nothing to serve either, so both the root
    // and an app route give an empty answer.
    EXPECT_FALSE(r.serve("localhost", "/").has_value());
    EXPECT_FALSE(r.serve("localhost", "/songs/42").has_value());
}

}  // namespace
