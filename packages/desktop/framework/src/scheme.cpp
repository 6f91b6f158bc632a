#include "versari/fw/scheme.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace versari::fw {

std::string guess_mime_type(std::string_view path) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 24> kTypes{{
        {".html", "text/html; charset=utf-8"},
        {".htm", "text/html; charset=utf-8"},
        {".js", "text/javascript"},
        {".mjs", "text/javascript"},
        {".css", "text/css"},
        {".json", "application/json"},
        {".map", "application/json"},
        {".wasm", "application/wasm"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".gif", "image/gif"},
        {".webp", "image/webp"},
        {".svg", "image/svg+xml"},
        {".ico", "image/x-icon"},
        {".wav", "audio/wav"},
        {".mp3", "audio/mpeg"},
        {".ogg", "audio/ogg"},
        {".woff", "font/woff"},
        {".woff2", "font/woff2"},
        {".ttf", "font/ttf"},
        {".txt", "text/plain; charset=utf-8"},
        {".md", "text/markdown; charset=utf-8"},
        {".traineddata", "application/octet-stream"},
    }};
    auto dot = path.rfind('.');
    auto slash = path.rfind('/');
    // A dot in a folder name is no ending: in "a.b/file" the dot comes before the last slash.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
        return "application/octet-stream";
    }
    // Only the last ending counts, so "app.js.map" is looked up as ".map". A query must be removed
    // beforehand: "a.js?v=2" would match nothing.
    std::string ext(path.substr(dot));
    // The unsigned char parameter matters, since tolower is undefined for negative values.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const auto& [suffix, type] : kTypes) {
        if (ext == suffix) return std::string(type);
    }
    return "application/octet-stream";
}

bool is_app_url(std::string_view url) {
    constexpr std::string_view prefix = "versari://localhost";
    if (url.size() < prefix.size()) return false;
    // Scheme and host are case-insensitive.
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        // Only the URL's side is lowered, so prefix must stay in lower case.
        if (std::tolower(static_cast<unsigned char>(url[i])) != prefix[i]) return false;
    }
    if (url.size() == prefix.size()) return true;
    char next = url[prefix.size()];
    return next == '/' || next == '?' || next == '#';
}

}  // namespace versari::fw
