/*
 * Answers a page request from the embedded files. The request path is first reduced to a table
 * key, then tried as several candidate keys in turn, and the first one present is decoded and
 * given its content type. HTML answers also carry a content policy built for the very file that
 * answered. resolve is a thin adapter that runs serve and moves its result into the framework's
 * own type.
 */
#include "manifest/asset_resolver.h"

#include <array>
#include <utility>

namespace versari::manifest {
namespace {

// Gives -1 for a character that is not a hexadecimal digit, which percent_decode takes as "leave
// the text alone".
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes once, in a single pass: "%41" becomes "A", while "%2541" becomes "%41" and stays so. A
// malformed or cut-off escape such as "%zz" or a final "%" is copied unchanged.
std::string percent_decode(std::string_view in) {
    std::string out;
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] == '%' && i + 2 < in.size()) {
            const int hi = hex_value(in[i + 1]);
            const int lo = hex_value(in[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += in[i];
    }
    return out;
}

// Replaces every byte sequence that is not well-formed UTF-8 by U+FFFD.
std::string lossy_utf8(std::string_view in) {
    static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(in.size());
    std::size_t i = 0;
    while (i < in.size()) {
        const auto c = static_cast<unsigned char>(in[i]);
        std::size_t len = 0;
        // The bounds of the second byte only. The lead bytes E0 and F0 raise the lower one to
        // refuse overlong forms, ED lowers the upper one to refuse surrogates, and F4 to refuse
        // values above U+10FFFF.
        unsigned char lo = 0x80, hi = 0xBF;
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            if (c == 0xE0) lo = 0xA0;
            if (c == 0xED) hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F;
        }
        // Counts the bytes that fit so far; a byte that cannot start a sequence has len 0 and
        // counts none. For E2 82 41 the count stops at 2, so one U+FFFD replaces two bytes and 41
        // is then read as "A".
        std::size_t valid = len == 0 ? 0 : 1;
        while (valid > 0 && valid < len && i + valid < in.size()) {
            const auto next = static_cast<unsigned char>(in[i + valid]);
            const unsigned char min = valid == 1 ? lo : 0x80;
            const unsigned char max = valid == 1 ? hi : 0xBF;
            if (next < min || next > max) break;
            ++valid;
        }
        if (len != 0 && valid == len) {
            out.append(in.substr(i, len));
            i += len;
        } else {
            // A maximal invalid prefix counts as one replaced character, as browsers decode it.
            out += kReplacement;
            i += valid == 0 ? 1 : valid;
        }
    }
    return out;
}

}  // namespace

std::string_view mime_type(std::string_view path) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 20> kTypes{{
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript"},
        {".mjs", "text/javascript"},
        {".css", "text/css"},
        {".json", "application/json"},
        {".wasm", "application/wasm"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".webp", "image/webp"},
        {".gif", "image/gif"},
        {".svg", "image/svg+xml"},
        {".ico", "image/x-icon"},
        {".wav", "audio/wav"},
        {".woff", "font/woff"},
        {".woff2", "font/woff2"},
        {".ttf", "font/ttf"},
        {".otf", "font/otf"},
        {".txt", "text/plain; charset=utf-8"},
        {".map", "application/json"},
    }};
    // Only the last path segment is searched, so the dot in "/v1.2/readme" is not taken for an
    // extension. The comparison is case-sensitive: ".PNG" gets the general binary type.
    const auto slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos) return "application/octet-stream";
    const std::string_view ext = name.substr(dot);
    for (const auto& [suffix, type] : kTypes) {
        if (suffix == ext) return type;
    }
    return "application/octet-stream";
}

// For example, "/docs/?x=1" loses its query, then its last slash, and becomes "/docs"; "/" becomes
// "/index.html". The cut comes before decoding, so an encoded "%3F" stays part of the name.
std::string request_key(std::string_view path) {
    // The path alone: a query or fragment never names a file.
    if (const auto cut = path.find_first_of("?#"); cut != std::string_view::npos) path = path.substr(0, cut);
    if (path.ends_with('/')) path.remove_suffix(1);
    std::string decoded = lossy_utf8(percent_decode(path));
    if (decoded.starts_with('/')) decoded.erase(0, 1);
    if (decoded.empty()) decoded = "index.html";
    return "/" + decoded;
}

std::optional<ServedAsset> EmbeddedAssetResolver::serve(std::string_view host, std::string_view path) const {
    if (host != "localhost") return std::nullopt;
    const std::string key = request_key(path);
    // The order is the precedence: "/about" tries "/about", "/about.html", "/about/index.html" and
    // then the start page. A missing script therefore also receives the start page, as HTML.
    for (std::string candidate : {key, key + ".html", key + "/index.html", std::string("/index.html")}) {
        auto body = assets_.get(candidate);
        if (!body) continue;
        ServedAsset served;
        served.mime = std::string(mime_type(candidate));
        if (candidate.ends_with(".html")) {
            // The hashes are looked up under the candidate, not the requested key, so a fallback
            // page is allowed its own inline scripts.
            served.content_security_policy = policy_.header(assets_.script_hashes(candidate));
        }
        served.body = std::move(*body);
        // Moved last, since the type and the hashes above are still derived from it.
        served.key = std::move(candidate);
        return served;
    }
    return std::nullopt;
}

std::optional<fw::Asset> EmbeddedAssetResolver::resolve(std::string_view path) const {
    auto served = serve("localhost", path);
    if (!served) return std::nullopt;
    fw::Asset asset;
    asset.bytes = std::move(served->body);
    asset.mime_type = std::move(served->mime);
    asset.path = std::move(served->key);
    if (served->content_security_policy) {
        asset.headers.emplace_back("Content-Security-Policy", std::move(*served->content_security_policy));
    }
    return asset;
}

}  // namespace versari::manifest
