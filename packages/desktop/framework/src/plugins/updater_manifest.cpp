/*
 * Decides from a JSON manifest whether a newer release is offered and collects its URL, signature
 * and notes. parse_manifest reads the installed version, then the body, and gives nothing when the
 * offered version is not newer. Versions follow semantic versioning: Version::parse splits and
 * checks the text, and operator<=> ranks the results, relying on parse to have refused numbers it
 * could not convert.
 */
#include "versari/fw/plugins/updater_manifest.h"

#include <charconv>

namespace versari::fw::updater {
namespace {

bool is_identifier_char(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

bool is_numeric(std::string_view s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

// Gives a value only for plain decimal digits that fit 64 bits: "0" gives 0, while "", "01" and
// "18446744073709551616" give nothing.
std::optional<std::uint64_t> number(std::string_view s) {
    if (!is_numeric(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return value;
}

// Splits on '.', refusing empty identifiers and foreign characters.
std::optional<std::vector<std::string_view>> identifiers(std::string_view s) {
    std::vector<std::string_view> out;
    while (true) {
        const std::size_t dot = s.find('.');
        // Without a dot, substr takes the whole rest. "rc.1" gives "rc" and "1"; "rc." leaves an
        // empty rest for the next round, which refuses it. The parts are views into the caller's
        // text.
        const std::string_view part = s.substr(0, dot);
        if (part.empty()) return std::nullopt;
        for (char c : part) {
            if (!is_identifier_char(c)) return std::nullopt;
        }
        out.push_back(part);
        if (dot == std::string_view::npos) return out;
        s.remove_prefix(dot + 1);
    }
}

// A missing field and a null one count the same; an empty string is kept as a value.
std::optional<std::string> optional_text(const Json& manifest, const char* field) {
    if (!manifest.contains(field) || manifest.at(field).is_null()) return std::nullopt;
    if (!manifest.at(field).is_string())
        throw ManifestError(std::string("the manifest's ") + field + " is not a text");
    return manifest.at(field).get<std::string>();
}

std::string required_text(const Json& object, const char* field, const std::string& where) {
    if (!object.contains(field)) throw ManifestError(where + " has no " + field);
    if (!object.at(field).is_string()) throw ManifestError(where + "'s " + field + " is not a text");
    std::string value = object.at(field).get<std::string>();
    if (value.empty()) throw ManifestError(where + "'s " + field + " is empty");
    return value;
}

}  // namespace

std::optional<Version> Version::parse(std::string_view text) {
    // The build part is cut off before the dash is looked for, because it may contain dashes
    // itself: "1.2.3+a-b" has no pre-release. It is checked but not stored, so versions that
    // differ only there compare equal.
    const std::size_t plus = text.find('+');
    if (plus != std::string_view::npos) {
        if (!identifiers(text.substr(plus + 1))) return std::nullopt;
        text = text.substr(0, plus);
    }
    Version v;
    // Only the first dash separates: "1.2.3-rc-1" has the single pre-release identifier "rc-1".
    const std::size_t dash = text.find('-');
    if (dash != std::string_view::npos) {
        const auto pre = identifiers(text.substr(dash + 1));
        if (!pre) return std::nullopt;
        for (const auto id : *pre) {
            // Digits too large for 64 bits are refused here as well, so operator<=> can read every
            // numeric identifier of a parsed version.
            if (is_numeric(id) && !number(id)) return std::nullopt;  // leading zero
            v.pre_release.emplace_back(id);
        }
        text = text.substr(0, dash);
    }
    const auto core = identifiers(text);
    // identifiers also lets letters through, so "1.2" fails on the count here and "1.2.x" on the
    // conversion below.
    if (!core || core->size() != 3) return std::nullopt;
    const auto major = number((*core)[0]), minor = number((*core)[1]), patch = number((*core)[2]);
    if (!major || !minor || !patch) return std::nullopt;
    v.major = *major;
    v.minor = *minor;
    v.patch = *patch;
    return v;
}

std::strong_ordering operator<=>(const Version& a, const Version& b) {
    if (auto c = std::tie(a.major, a.minor, a.patch) <=> std::tie(b.major, b.minor, b.patch); c != 0)
        return c;
    // A release ranks above its pre-releases.
    if (a.pre_release.empty() || b.pre_release.empty()) {
        // false orders before true, so the side without a pre-release is the greater; two releases
        // compare equal.
        return a.pre_release.empty() <=> b.pre_release.empty();
    }
    // The first differing identifier decides. For rc.2 against rc.10, "rc" ties and 2 < 10 as
    // numbers, where a text comparison would put "10" first.
    for (std::size_t i = 0; i < a.pre_release.size() && i < b.pre_release.size(); ++i) {
        const std::string& x = a.pre_release[i];
        const std::string& y = b.pre_release[i];
        const bool xn = is_numeric(x), yn = is_numeric(y);
        if (xn && yn) {
            if (auto c = *number(x) <=> *number(y); c != 0) return c;
        } else if (xn != yn) {
            // A numeric identifier ranks below one with letters or dashes.
            return xn ? std::strong_ordering::less : std::strong_ordering::greater;
        } else if (auto c = x.compare(y) <=> 0; c != 0) {
            return c;
        }
    }
    // With all shared identifiers equal, the shorter list ranks lower: rc comes before rc.1.
    return a.pre_release.size() <=> b.pre_release.size();
}

std::optional<Release> parse_manifest(std::string_view body, std::string_view current_version,
                                      std::string_view platform) {
    const auto current = Version::parse(current_version);
    if (!current)
        throw ManifestError("the installed version " + std::string(current_version) +
                            " is not a semantic version");
    Json manifest;
    try {
        manifest = Json::parse(body);
    } catch (const Json::parse_error&) {
        throw ManifestError("the manifest is not JSON");
    }
    if (!manifest.is_object()) throw ManifestError("the manifest is not an object");
    const std::string version = required_text(manifest, "version", "the manifest");
    const auto offered = Version::parse(version);
    // An offered version that cannot be parsed counts as no update, whereas an unreadable
    // installed version is an error. Nothing further in the manifest is checked in this case.
    if (!offered || *offered <= *current) return std::nullopt;

    Release release;
    release.version = version;
    release.notes = optional_text(manifest, "notes");
    release.pub_date = optional_text(manifest, "pub_date");
    // Once "platforms" is present, the top-level url and signature are not used, even if the
    // wanted platform is missing from it.
    if (manifest.contains("platforms")) {
        const Json& platforms = manifest.at("platforms");
        if (!platforms.is_object()) throw ManifestError("the manifest's platforms is not an object");
        const std::string key(platform);
        if (!platforms.contains(key)) throw ManifestError("the manifest has no package for " + key);
        const Json& entry = platforms.at(key);
        if (!entry.is_object()) throw ManifestError("the manifest's " + key + " entry is not an object");
        release.url = required_text(entry, "url", "the " + key + " entry");
        release.signature = required_text(entry, "signature", "the " + key + " entry");
    } else {
        release.url = required_text(manifest, "url", "the manifest");
        release.signature = required_text(manifest, "signature", "the manifest");
    }
    // Moved last, because platforms and entry above refer into the manifest.
    release.raw = std::move(manifest);
    return release;
}

}  // namespace versari::fw::updater
