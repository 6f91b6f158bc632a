/*
 * Finds the inline scripts of an HTML page with a small forward scanner and turns script text into
 * content-policy hash sources. The scanner jumps from one '<' to the next, skipping comments and
 * other tags, and for a script tag finds the tag's end, its attributes and its body in turn. The
 * results are views into the page, so the page's buffer must outlive them. A hash matches in the
 * browser only if the bytes are exactly those between the tags, so nothing is trimmed or
 * normalised.
 */
#include "inline_scripts.h"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <cctype>

namespace versari::embed {
namespace {

// The cast matters: tolower is undefined for negative values, which bytes above 127 can be as
// plain char.
char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// Case-insensitive search for an ASCII needle.
std::size_t find_ci(std::string_view hay, std::string_view needle, std::size_t from) {
    if (needle.size() > hay.size()) return std::string_view::npos;
    for (std::size_t i = from; i + needle.size() <= hay.size(); ++i) {
        if (std::equal(needle.begin(), needle.end(), hay.begin() + static_cast<std::ptrdiff_t>(i),
                       [](char a, char b) { return lower(a) == lower(b); })) {
            return i;
        }
    }
    return std::string_view::npos;
}

// The slash counts as a separator because HTML lets it stand between attributes, as in
// <script/src=a.js>.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '/'; }

// Whether the attribute text of a start tag names a `src` attribute.
bool has_src_attribute(std::string_view attributes) {
    // Reads one name and its optional value per round, so src inside a value is not mistaken for a
    // name: data-x="src" async yields data-x and async, and the answer is false.
    std::size_t i = 0;
    while (i < attributes.size()) {
        while (i < attributes.size() && is_space(attributes[i])) ++i;
        const std::size_t name_start = i;
        while (i < attributes.size() && !is_space(attributes[i]) && attributes[i] != '=') ++i;
        std::string name(attributes.substr(name_start, i - name_start));
        std::transform(name.begin(), name.end(), name.begin(), lower);
        if (name == "src") return true;
        while (i < attributes.size() &&
               (attributes[i] == ' ' || attributes[i] == '\t' || attributes[i] == '\n' ||
                attributes[i] == '\r' || attributes[i] == '\f')) {
            ++i;
        }
        if (i < attributes.size() && attributes[i] == '=') {
            ++i;
            while (i < attributes.size() &&
                   (attributes[i] == ' ' || attributes[i] == '\t' || attributes[i] == '\n')) {
                ++i;
            }
            if (i < attributes.size() && (attributes[i] == '"' || attributes[i] == '\'')) {
                const char quote = attributes[i++];
                while (i < attributes.size() && attributes[i] != quote) ++i;
                // Steps over the closing quote. With no closing quote this leaves i one past the
                // end, which the bounds checks before each read allow for.
                ++i;
            } else {
                while (i < attributes.size() && !is_space(attributes[i])) ++i;
            }
        }
    }
    return false;
}

// End of a start tag: the first '>' outside quotes.
std::size_t tag_end(std::string_view html, std::size_t from) {
    // Holds the quote character that is open, or 0. In data-x="a>b"> the first '>' is passed over
    // and the second is returned.
    char quote = 0;
    for (std::size_t i = from; i < html.size(); ++i) {
        const char c = html[i];
        if (quote != 0) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i;
        }
    }
    return std::string_view::npos;
}

}  // namespace

std::vector<std::string_view> inline_scripts(std::string_view html) {
    std::vector<std::string_view> scripts;
    std::size_t pos = 0;
    while (pos < html.size()) {
        const std::size_t lt = html.find('<', pos);
        if (lt == std::string_view::npos) break;
        if (html.substr(lt, 4) == "<!--") {
            const std::size_t end = html.find("-->", lt + 4);
            if (end == std::string_view::npos) break;
            pos = end + 3;
            continue;
        }
        // Only seven characters are handed over, so the search cannot run through the rest of the
        // page. The character after them must end the name, which keeps <scripts> out.
        const bool is_script = find_ci(html.substr(lt, 7), "<script", 0) == 0 &&
                               (lt + 7 >= html.size() || is_space(html[lt + 7]) || html[lt + 7] == '>');
        if (!is_script) {
            pos = lt + 1;
            continue;
        }
        const std::size_t gt = tag_end(html, lt + 7);
        if (gt == std::string_view::npos) break;
        const std::string_view attributes = html.substr(lt + 7, gt - (lt + 7));
        const std::size_t body_start = gt + 1;
        // The body ends at the first closing tag, even one inside a string literal, as in a
        // browser.
        std::size_t body_end = find_ci(html, "</script", body_start);
        if (body_end == std::string_view::npos) body_end = html.size();
        if (!has_src_attribute(attributes)) scripts.push_back(html.substr(body_start, body_end - body_start));
        // Resuming after the body keeps markup-like text inside a script from being scanned as
        // tags or comments. For <script>a</script> the body is 8 to 9, and scanning goes on at the
        // closing tag, which is not a script start.
        pos = body_end;
    }
    return scripts;
}

std::string csp_script_hash(std::string_view script) {
    std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
    crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(script.data()), script.size());
    // The length macro includes the terminating NUL, so the buffer can be read as a C string: 32
    // digest bytes become 44 characters plus NUL.
    std::array<char, sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)>
        text{};
    sodium_bin2base64(text.data(), text.size(), digest.data(), digest.size(), sodium_base64_VARIANT_ORIGINAL);
    return "'sha256-" + std::string(text.data()) + "'";
}

}  // namespace versari::embed
