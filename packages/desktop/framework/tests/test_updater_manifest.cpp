/*
 * Pins down how version strings are parsed and ordered and how an update manifest is read.
 * parse_manifest has three outcomes, which the tests keep apart: a release when the offered
 * version is newer and a package is usable, an empty result when there is no update, and a
 * ManifestError when the manifest cannot be used. The version is settled first, so a manifest that
 * offers nothing newer needs no package fields. The expected values assume a build for
 * linux-x86_64.
 */
#include <gtest/gtest.h>

#include "versari/fw/plugins/updater_manifest.h"

namespace updater = versari::fw::updater;
using updater::Version;

TEST(UpdaterManifest, OrdersVersionsBySemanticPrecedence) {
    // Each is lower than the next.
    const std::vector<std::string> ascending{"0.1.0",
                                             "0.1.1",
                                             "0.2.0-alpha",
                                             "0.2.0-alpha.1",
                                             "0.2.0-alpha.beta",
                                             "0.2.0-beta.2",
                                             "0.2.0-beta.11",
                                             "0.2.0-rc.1",
                                             "0.2.0",
                                             "0.10.0",
                                             "1.0.0",
                                             "18446744073709551615.0.0"};
    // Comparing neighbours is enough to pin the whole chain if the order is transitive.
    // 0.2.0-beta.2 before 0.2.0-beta.11 and 0.2.0 before 0.10.0 show that numbers compare as
    // numbers; as text, both pairs would be the other way round.
    for (std::size_t i = 0; i + 1 < ascending.size(); ++i) {
        SCOPED_TRACE(ascending[i] + " < " + ascending[i + 1]);
        const auto a = Version::parse(ascending[i]), b = Version::parse(ascending[i + 1]);
        // Both must have parsed before they are dereferenced below.
        ASSERT_TRUE(a && b);
        EXPECT_LT(*a, *b);
    }
    // Build metadata takes no part in comparison, so a rebuild of the same version is not an
    // update.
    EXPECT_EQ(*Version::parse("1.2.3+build.5"), *Version::parse("1.2.3"));
    // The long number is one above the largest 64-bit value, which the ascending list accepts. It
    // must be refused, because wrapping round would turn it into 0.0.0.
    for (const auto* bad : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.2.3-", "1.2.3-01", "1.2.3+", "v1.2.3",
                            "1.2.x", "1..3", "-1.2.3", "1.2.3-a_b", "18446744073709551616.0.0", " 1.2.3"}) {
        EXPECT_FALSE(Version::parse(bad)) << bad;
    }
}

TEST(UpdaterManifest, ReadsAPackageForThisPlatform) {
    // The Windows entry comes first and holds different values, so taking the first package
    // instead of the matching one would fail.
    const auto nested = updater::parse_manifest(
        R"({"version":"0.2.0","notes":"Fixes","pub_date":"2026-01-02T03:04:05Z","required":true,
            "platforms":{"windows-x86_64":{"url":"https://w","signature":"w"},
                         "linux-x86_64":{"url":"https://l/p.AppImage","signature":"c2ln"}}})",
        "0.1.0");
    ASSERT_TRUE(nested);
    EXPECT_EQ(nested->version, "0.2.0");
    EXPECT_EQ(nested->notes, "Fixes");
    EXPECT_EQ(nested->pub_date, "2026-01-02T03:04:05Z");
    EXPECT_EQ(nested->url, "https://l/p.AppImage");
    EXPECT_EQ(nested->signature, "c2ln");
    EXPECT_EQ(nested->raw.at("required"), true);  // the page's extras travel on

    // The flat form has its package fields at the top level and no platforms object. A null notes
    // counts as absent, while the refusal table below shows that a number there is an error.
    const auto flat = updater::parse_manifest(
        R"({"version":"0.2.0","url":"https://l/p","signature":"s","notes":null})", "0.1.0");
    ASSERT_TRUE(flat);
    EXPECT_EQ(flat->url, "https://l/p");
    EXPECT_FALSE(flat->notes);
    EXPECT_FALSE(flat->pub_date);
}

TEST(UpdaterManifest, NoUpdateUnlessTheVersionIsNewer) {
    // The first three are equal to or lower than 0.1.0, a release candidate being lower than its
    // release. The last three do not parse as versions, which counts as no update and not as an
    // error.
    for (const auto* version : {"0.1.0", "0.0.9", "0.1.0-rc.1", "latest", "v0.2.0", "0.2"}) {
        SCOPED_TRACE(version);
        EXPECT_FALSE(updater::parse_manifest(
            std::string(R"({"version":")") + version + R"(","url":"https://l","signature":"s"})", "0.1.0"));
    }
    // Nothing else is read when there is no update.
    EXPECT_FALSE(updater::parse_manifest(R"({"version":"0.1.0"})", "0.1.0"));
}

TEST(UpdaterManifest, RefusesWhatCannotBeUsed) {
    struct Case {
        std::string body;
        std::string error;
    };
    // Once a platforms object is present it decides alone: the row with only a Windows package is
    // refused although url and signature also stand at the top level. Several rows differ only in
    // where a field is missing, and the text names that place.
    for (
        const auto& c : std::vector<Case>{
            {"", "the manifest is not JSON"},
            {"{\"version\":", "the manifest is not JSON"},
            {"[]", "the manifest is not an object"},
            {"\"0.2.0\"", "the manifest is not an object"},
            {"{}", "the manifest has no version"},
            {R"({"version":2})", "the manifest's version is not a text"},
            {R"({"version":"0.2.0","notes":5,"url":"u","signature":"s"})",
             "the manifest's notes is not a text"},
            {R"({"version":"0.2.0","pub_date":{},"url":"u","signature":"s"})",
             "the manifest's pub_date is not a text"},
            {R"({"version":"0.2.0","signature":"s"})", "the manifest has no url"},
            {R"({"version":"0.2.0","url":"u"})", "the manifest has no signature"},
            {R"({"version":"0.2.0","url":"","signature":"s"})", "the manifest's url is empty"},
            {R"({"version":"0.2.0","url":"u","signature":[]})", "the manifest's signature is not a text"},
            {R"({"version":"0.2.0","platforms":[]})", "the manifest's platforms is not an object"},
            {R"({"version":"0.2.0","platforms":{"windows-x86_64":{"url":"u","signature":"s"}},"url":"u","signature":"s"})",
             "the manifest has no package for linux-x86_64"},
            {R"({"version":"0.2.0","platforms":{"linux-x86_64":"u"}})",
             "the manifest's linux-x86_64 entry is not an object"},
            {R"({"version":"0.2.0","platforms":{"linux-x86_64":{"url":"u"}}})",
             "the linux-x86_64 entry has no signature"},
        }) {
        SCOPED_TRACE(c.body);
        try {
            updater::parse_manifest(c.body, "0.1.0");
            // Unlike FAIL, this does not return, so the remaining rows still run.
            ADD_FAILURE() << "accepted";
        } catch (const updater::ManifestError& e) {
            EXPECT_EQ(std::string(e.what()), c.error);
        }
    }
    // An offered version that does not parse is passed over quietly, but the running version must
    // parse: "dev" leaves nothing to compare with and raises the error.
    EXPECT_THROW(updater::parse_manifest(R"({"version":"0.2.0","url":"u","signature":"s"})", "dev"),
                 updater::ManifestError);
}
