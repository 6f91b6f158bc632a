#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace versari::embed {

// The text of every inline `<script>` element of an HTML page (those without a `src` attribute), exactly as
// it stands between the tags, in document order. Comments are skipped; a script without its end tag runs to
// the end.
std::vector<std::string_view> inline_scripts(std::string_view html);

// "'sha256-<Base64 of the SHA-256 digest>'", the form a content policy lists a script hash in.
std::string csp_script_hash(std::string_view script);

}  // namespace versari::embed
