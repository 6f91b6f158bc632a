#pragma once

// Checks update packages against a minisign public key: the signature over the exact bytes (prehashed with
// BLAKE2b-512, "ED", or over the bytes themselves, "Ed") and the global signature that binds the trusted
// comment to it. Every refusal is a `minisign::Error` whose text says what did not match.

#include <array>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace versari::fw::minisign {

class Error : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct PublicKey {
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 32> key{};
};

// Reads a public key from the Base64 of a whole minisign public-key file (a comment line and the key line),
// the form the updater's settings carry. An empty text gives "no update key".
PublicKey decode_public_key(std::string_view base64_key_file);

// Reads the key line's Base64 itself (the second line of a public-key file).
PublicKey parse_public_key_line(std::string_view line);

// Verifies `data` against the text of a .minisig file. Returns the trusted comment.
std::string verify(std::string_view data, std::string_view signature_file, const PublicKey& key);

// The same for a file, read in pieces for a prehashed signature.
std::string verify_file(const std::filesystem::path& path, std::string_view signature_file,
                        const PublicKey& key);

// Decodes standard Base64 (with padding); throws Error("<what> is not valid Base64") otherwise.
std::string decode_base64(std::string_view text, std::string_view what);

}  // namespace versari::fw::minisign
