/*
 * Tests the helpers that prepare embedded pages: finding inline script bodies in HTML, hashing a
 * body into a CSP source, and laying out asset keys in a perfect hash. The hash test repeats the
 * lookup with the manifest's own functions, so builder and reader must agree on the layout.
 */
#include <gtest/gtest.h>
#include <sodium.h>

#include <set>
#include <string>
#include <vector>

#include "inline_scripts.h"
#include "manifest/asset_table.h"
#include "perfect_hash.h"

using versari::embed::build_perfect_hash;
using versari::embed::csp_script_hash;
using versari::embed::inline_scripts;

namespace {

struct ScriptCase {
    const char* name;
    std::string html;
    std::vector<std::string> scripts;
};

class InlineScripts : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(InlineScripts, FindsExactlyTheInlineBodies) {
    const auto& c = GetParam();
    std::vector<std::string> found;
    for (const auto s : inline_scripts(c.html)) found.emplace_back(s);
    // Compares whole lists, so a missing, extra or reordered body fails.
    EXPECT_EQ(found, c.scripts);
}

// A real `src` attribute rules a script out, whereas `data-src` does not. An empty body still
// counts as one entry, and an unterminated script runs to the end of the text. The case names
// become test names, so they must be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Pages, InlineScripts,
    ::testing::Values(
        ScriptCase{"none", "<html><body><div id=root></div></body></html>", {}},
        ScriptCase{"external_only", R"(<script type="module" crossorigin src="/assets/a.js"></script>)", {}},
        ScriptCase{"one_inline", "<p>x</p><script>\n  go();\n</script>", {"\n  go();\n"}},
        ScriptCase{"upper_case_tags", "<SCRIPT TYPE='text/javascript'>a()</SCRIPT>", {"a()"}},
        ScriptCase{"quoted_gt_in_attribute", R"(<script data-x="a>b">c()</script>)", {"c()"}},
        ScriptCase{"src_in_other_attribute_value", R"(<script data-src="x">d()</script>)", {"d()"}},
        ScriptCase{"unquoted_src", "<script src=/a.js></script><script>e()</script>", {"e()"}},
        ScriptCase{"commented_out", "<!-- <script>f()</script> --><script>g()</script>", {"g()"}},
        ScriptCase{"not_a_script_tag", "<scripture>h</scripture><noscript>i</noscript>", {}},
        ScriptCase{"empty_body", "<script></script>", {""}},
        ScriptCase{"unterminated", "<script>j()", {"j()"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CspScriptHash, MatchesTheKnownDigestOfAText) {
    // Returns 1 when the library is already initialised, so only a negative result is a failure.
    ASSERT_GE(sodium_init(), 0);
    // SHA-256("") in Base64, as browsers list the hash of an empty inline script.
    EXPECT_EQ(csp_script_hash(""), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
    // Two quotes, the 7 characters of "sha256-" and 44 of Base64 for 32 bytes make 53.
    EXPECT_EQ(csp_script_hash("alert(1)").size(), 53u);
}

TEST(PerfectHash, PlacesEveryKeyInItsOwnSlotAndFindsItAgain) {
    for (const std::size_t n : {1u, 2u, 3u, 48u, 500u}) {
        std::vector<std::string> keys;
        for (std::size_t i = 0; i < n; ++i)
            keys.push_back("/assets/file-" + std::to_string(i * 7919) + ".js");
        const auto layout = build_perfect_hash(keys);
        std::set<std::size_t> used;
        // Displacements are stored flat, two for each bucket: with 6 entries there are 3 buckets,
        // and a `g` of 7 picks bucket 1, entries 2 and 3.
        const std::size_t pairs = layout.displacements.size() / 2;
        for (std::size_t i = 0; i < n; ++i) {
            const auto h = versari::manifest::asset_key_hash(layout.seed, keys[i]);
            const std::size_t bucket = h.g % pairs;
            const std::size_t slot = versari::manifest::asset_slot(h, layout.displacements[bucket * 2],
                                                                   layout.displacements[bucket * 2 + 1], n);
            EXPECT_EQ(slot, layout.slot_of[i]) << keys[i];
            used.insert(slot);
        }
        // As many different slots as keys means that no two keys collide.
        EXPECT_EQ(used.size(), n);
    }
    // Kept out of the loop, where zero pairs would mean a modulo by zero.
    EXPECT_TRUE(build_perfect_hash({}).slot_of.empty());
}

}  // namespace
