/*
 * Checks minisign signatures over data in memory or over a file, and reads the public keys they
 * are checked with. Both verify functions parse the signature text and hand it to check() with a
 * callback that supplies the signed bytes, so the data is read only once the key id fits. check()
 * then proves two signatures, one over the data and one over the trusted comment, and returns that
 * comment. Every failure is thrown as an Error, so a normal return means that both held.
 */
#include "versari/fw/plugins/minisign.h"

#include <sodium.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <vector>

namespace versari::fw::minisign {
namespace {

constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";
// Two bytes of algorithm, eight of key id, then the signature: 2 + 8 + 64 = 74. The key blob has
// the same head and comes to 2 + 8 + 32 = 42.
constexpr std::size_t kSignatureBlob = 2 + 8 + crypto_sign_BYTES;
constexpr std::size_t kKeyBlob = 2 + 8 + crypto_sign_PUBLICKEYBYTES;

void ensure_sodium() {
    // sodium_init() gives 1 when it has already run, so each entry point may call this again; only
    // a negative result is a failure.
    if (sodium_init() < 0) throw Error("the cryptography library could not start");
}

// The views point into `text`, which must outlive them. Both line endings are accepted, and a
// final line break adds no empty line: "a\r\nb\n" gives "a" and "b".
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

// Reads exactly eight bytes, from the last to the first.
std::string hex_id(const std::uint8_t* id) {
    // minisign prints key ids as the little-endian number they are.
    std::string out;
    char buf[3];
    for (int i = 7; i >= 0; --i) {
        std::snprintf(buf, sizeof buf, "%02X", id[i]);
        out += buf;
    }
    return out;
}

struct Signature {
    bool prehashed = false;
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, crypto_sign_BYTES> signature{};
    std::string trusted_comment;
    std::array<std::uint8_t, crypto_sign_BYTES> global_signature{};
};

Signature parse_signature(std::string_view file) {
    const auto lines = lines_of(file);
    // The count is tested first because the other conditions index into the lines. Lines after the
    // fourth are ignored.
    if (lines.size() < 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted)) {
        throw Error("the signature is not a minisign signature file");
    }
    const std::string blob = decode_base64(lines[1], "the signature");
    if (blob.size() != kSignatureBlob) throw Error("the signature has the wrong length");
    Signature sig;
    const std::string_view algorithm(blob.data(), 2);
    // The two spellings differ only in case: "ED" signs the digest of the data, "Ed" the data
    // itself.
    if (algorithm == "ED") {
        sig.prehashed = true;
    } else if (algorithm != "Ed") {
        throw Error("the signature algorithm is not supported");
    }
    std::copy_n(blob.begin() + 2, 8, sig.key_id.begin());
    std::copy_n(blob.begin() + 10, crypto_sign_BYTES, sig.signature.begin());
    sig.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
    const std::string global = decode_base64(lines[3], "the trusted comment's signature");
    if (global.size() != crypto_sign_BYTES)
        throw Error("the trusted comment's signature has the wrong length");
    std::copy(global.begin(), global.end(), sig.global_signature.begin());
    return sig;
}

// `message` gives the signed bytes: the data itself, or its BLAKE2b-512 digest for a prehashed signature.
std::string check(const Signature& sig, const PublicKey& key,
                  const std::function<std::string(bool)>& message) {
    // Compared before message() is called, so a wrong key gets a clear answer without a large file
    // being read.
    if (sig.key_id != key.key_id) {
        throw Error("the signature was made with another key (" + hex_id(sig.key_id.data()) + ", expected " +
                    hex_id(key.key_id.data()) + ")");
    }
    const std::string signed_bytes = message(sig.prehashed);
    if (crypto_sign_verify_detached(sig.signature.data(),
                                    reinterpret_cast<const unsigned char*>(signed_bytes.data()),
                                    signed_bytes.size(), key.key.data()) != 0) {
        throw Error("the signature does not match the file");
    }
    // The second signature covers the 64 signature bytes followed by the comment text, which ties
    // the comment to this one signature. The order of the two parts must stay as it is.
    std::string global(sig.signature.begin(), sig.signature.end());
    global += sig.trusted_comment;
    if (crypto_sign_verify_detached(sig.global_signature.data(),
                                    reinterpret_cast<const unsigned char*>(global.data()), global.size(),
                                    key.key.data()) != 0) {
        throw Error("the trusted comment does not match its signature");
    }
    return sig.trusted_comment;
}

std::string blake2b(std::string_view data) {
    std::string digest(crypto_generichash_BYTES_MAX, '\0');
    crypto_generichash(reinterpret_cast<unsigned char*>(digest.data()), digest.size(),
                       reinterpret_cast<const unsigned char*>(data.data()), data.size(), nullptr, 0);
    return digest;
}

}  // namespace

std::string decode_base64(std::string_view text, std::string_view what) {
    ensure_sodium();
    // Room for every full group of four characters and for a part group: 6 characters give 1 * 3 +
    // 3 = 6 bytes, more than they can decode to. `length` later cuts it to the real size.
    std::string out(text.size() / 4 * 3 + 3, '\0');
    std::size_t length = 0;
    const char* end = nullptr;
    // With an end pointer given, the decoder stops at the first foreign character and still
    // reports success, so `end` must be compared with the end of the text. No characters are set
    // to be skipped, so a space or line break is refused too.
    if (text.empty() ||
        sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(),
                          nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size()) {
        throw Error(std::string(what) + " is not valid Base64");
    }
    out.resize(length);
    return out;
}

PublicKey parse_public_key_line(std::string_view line) {
    const std::string blob = decode_base64(line, "the update key");
    if (blob.size() != kKeyBlob) throw Error("the update key has the wrong length");
    if (std::string_view(blob.data(), 2) != "Ed") throw Error("the update key is not an Ed25519 key");
    PublicKey key;
    std::copy_n(blob.begin() + 2, 8, key.key_id.begin());
    std::copy_n(blob.begin() + 10, crypto_sign_PUBLICKEYBYTES, key.key.begin());
    return key;
}

// The key is wrapped twice: the whole key file is Base64, and its second line is Base64 again.
// `file` must live until the line is parsed, as the lines are views into it.
PublicKey decode_public_key(std::string_view base64_key_file) {
    if (base64_key_file.empty()) throw Error("no update key");
    const std::string file = decode_base64(base64_key_file, "the update key");
    const auto lines = lines_of(file);
    if (lines.size() < 2 || !lines[0].starts_with(kUntrusted)) {
        throw Error("the update key is not a minisign public key");
    }
    return parse_public_key_line(lines[1]);
}

std::string verify(std::string_view data, std::string_view signature_file, const PublicKey& key) {
    ensure_sodium();
    return check(parse_signature(signature_file), key,
                 [&](bool prehashed) { return prehashed ? blake2b(data) : std::string(data); });
}

// A prehashed file is digested in blocks and needs little memory. For the other kind the whole
// file is loaded, because the verifying call takes the message in one piece.
std::string verify_file(const std::filesystem::path& path, std::string_view signature_file,
                        const PublicKey& key) {
    ensure_sodium();
    return check(parse_signature(signature_file), key, [&](bool prehashed) {
        std::ifstream in(path, std::ios::binary);
        if (!in) throw Error("the package cannot be read");
        if (!prehashed)
            return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        crypto_generichash_state state;
        crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
        std::vector<char> buffer(1 << 16);
        // The last, short read sets the fail state but still delivers bytes, which gcount() tells.
        // A file of 100000 bytes comes as 65536, then 34464, then 0, which ends the loop.
        while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
            crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(buffer.data()),
                                      static_cast<unsigned long long>(in.gcount()));
        }
        // The loop ends in the same way at the end of the file and on a read error; only bad()
        // tells them apart, and a digest of half a file must not be used.
        if (in.bad()) throw Error("the package cannot be read");
        std::string digest(crypto_generichash_BYTES_MAX, '\0');
        crypto_generichash_final(&state, reinterpret_cast<unsigned char*>(digest.data()), digest.size());
        return digest;
    });
}

}  // namespace versari::fw::minisign
