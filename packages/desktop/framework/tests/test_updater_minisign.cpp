/*
 * Holds the signature verifier against keys and signatures made by the minisign program, which
 * must be installed. The fixture makes two key pairs and signs one package three times: with the
 * first key in the prehashed and the legacy format, and with the second key. The tests alter the
 * package, the signature text or the key text by small steps and compare the error each step
 * gives. verify is given the package in memory and verify_file reads it from disk, and both return
 * the trusted comment.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "test_support.h"
#include "versari/fw/plugins/minisign.h"

namespace fs = std::filesystem;
namespace minisign = versari::fw::minisign;
using versari::fw::testing::read_file;
using versari::fw::testing::TempFolder;

namespace {

// Keys and signatures come from Debian's minisign, so the verifier is held to the real format.
void run(const std::string& command) {
    // A failed assertion here returns from this helper alone, so SetUp goes on, but GoogleTest
    // then leaves out the test body. The command goes through a shell, which the quotes around the
    // trusted comment in sign depend on.
    ASSERT_EQ(std::system((command + " >/dev/null 2>&1").c_str()), 0) << command;
}

// An existing file is truncated first; the test that reads in pieces uses this to swap the package
// for its altered copy.
void write(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Packs three bytes into 24 bits and writes them as four 6-bit letters, with '=' for what is
// missing at the end. The two bytes of "Ed" give 0x456400, which splits into 17, 22 and 16 and so
// becomes "RWQ=".
std::string base64(const std::string& bytes) {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        // Without the cast, a byte of 0x80 or more could be sign-extended, and OR-ing it in would
        // overwrite the bits of the byte before it.
        if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 2]);
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? alphabet[(v >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? alphabet[v & 63] : '=';
    }
    return out;
}

// Lines count from 0, and an index past the end changes nothing. The result ends in a newline even
// if the text did not.
std::string replace_line(const std::string& text, std::size_t index, const std::string& line) {
    std::string out;
    std::size_t n = 0, start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        out += (n == index ? line : text.substr(start, end - start)) + "\n";
        start = end + 1;
        ++n;
    }
    return out;
}

// Lines count from 0 and the line has to exist. For a last line without a newline, the length
// comes out too large and substr cuts it at the end of the text.
std::string line_of(const std::string& text, std::size_t index) {
    std::size_t start = 0;
    for (std::size_t n = 0; n < index; ++n) start = text.find('\n', start) + 1;
    return text.substr(start, text.find('\n', start) - start);
}

class Minisign : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = tmp_.path();
        // -W makes a key without a password; otherwise the program would ask for one here and
        // again when signing.
        run("minisign -G -W -p " + (dir_ / "a.pub").string() + " -s " + (dir_ / "a.key").string());
        run("minisign -G -W -p " + (dir_ / "b.pub").string() + " -s " + (dir_ / "b.key").string());
        // The length 19 is given because the text contains a zero byte, at which a plain literal
        // would end: 16 characters and three raw bytes. With the filler, the package is 200019
        // bytes long.
        package_ = std::string("versari package \x00\x01\xff", 19) + std::string(200000, 'x');
        write(dir_ / "package", package_);
        sign("a", "", "package.ed.minisig");
        // -l asks for the legacy format, which signs the file itself and not a hash of it.
        sign("a", "-l", "package.legacy.minisig");
        sign("b", "", "package.b.minisig");
    }

    void sign(const std::string& key, const std::string& flags, const std::string& out) {
        // The text after -t is the trusted comment, which the tests expect back from a successful
        // verification.
        run("minisign -S " + flags + " -s " + (dir_ / (key + ".key")).string() + " -m " +
            (dir_ / "package").string() + " -x " + (dir_ / out).string() + " -t 'versari 0.2.0'");
    }

    // The setting is Base64 over the whole public key file, whose second line is already Base64,
    // so reading it takes two decodings.
    std::string key_setting(const std::string& key) const { return base64(read_file(dir_ / (key + ".pub"))); }
    std::string signature(const std::string& name) const { return read_file(dir_ / name); }

    TempFolder tmp_;
    fs::path dir_;
    std::string package_;
};

// Changes the two algorithm bytes of a signature line, keeping the rest.
std::string with_algorithm(const std::string& sig_file, const std::string& algorithm) {
    // The second line holds the signature blob, which starts with the algorithm. Replacing two
    // bytes by two keeps the length, so the length check still passes and the later checks are
    // reached.
    std::string blob = minisign::decode_base64(line_of(sig_file, 1), "sig");
    blob.replace(0, 2, algorithm);
    return replace_line(sig_file, 1, base64(blob));
}

}  // namespace

TEST_F(Minisign, VerifiesTheExactBytesAndTheTrustedComment) {
    const auto key = minisign::decode_public_key(key_setting("a"));
    const std::string good = signature("package.ed.minisig");
    std::string flipped = package_;
    // Changes one bit near the middle and keeps the size, so only the signature check can notice.
    flipped[flipped.size() / 2] ^= 0x01;

    struct Case {
        std::string name;
        std::string data;
        std::string signature_file;
        std::string error;  // empty: verified
    };
    // The two cuts stop at different checks. 61 letters are not a multiple of four and fail as
    // Base64, while 64 letters decode cleanly to 48 bytes and fail on length. An edited trusted
    // comment gets its own error because a second signature covers it.
    const std::vector<Case> cases{
        {"prehashed", package_, good, ""},
        {"legacy", package_, signature("package.legacy.minisig"), ""},
        {"flipped byte", flipped, good, "the signature does not match the file"},
        {"flipped byte, legacy", flipped, signature("package.legacy.minisig"),
         "the signature does not match the file"},
        {"one byte short", package_.substr(0, package_.size() - 1), good,
         "the signature does not match the file"},
        {"trusted comment edited", package_, replace_line(good, 2, "trusted comment: versari 9.9.9"),
         "the trusted comment does not match its signature"},
        {"another key", package_, signature("package.b.minisig"), "the signature was made with another key"},
        {"truncated signature", package_, replace_line(good, 1, line_of(good, 1).substr(0, 61)),
         "the signature is not valid Base64"},
        {"signature line cut at a block", package_, replace_line(good, 1, line_of(good, 1).substr(0, 64)),
         "the signature has the wrong length"},
        {"legacy bytes on a prehashed signature", package_, with_algorithm(good, "Ed"),
         "the signature does not match the file"},
        {"unknown algorithm", package_, with_algorithm(good, "XY"),
         "the signature algorithm is not supported"},
        {"only two lines", package_, line_of(good, 0) + "\n" + line_of(good, 1) + "\n",
         "the signature is not a minisign signature file"},
        {"empty", package_, "", "the signature is not a minisign signature file"},
        {"CRLF line ends", package_,
         line_of(good, 0) + "\r\n" + line_of(good, 1) + "\r\n" + line_of(good, 2) + "\r\n" +
             line_of(good, 3) + "\r\n",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        try {
            // When verify throws, no comparison takes place and the catch below stores the text. A
            // case that should fail but verifies leaves error empty and is caught by the check
            // after it.
            EXPECT_EQ(minisign::verify(c.data, c.signature_file, key), "versari 0.2.0");
        } catch (const minisign::Error& e) {
            error = e.what();
        }
        if (c.error.empty()) {
            EXPECT_EQ(error, "");
        } else {
            // Only the start is compared, so a message may go on with further detail.
            EXPECT_TRUE(error.starts_with(c.error)) << error;
        }
    }
}

TEST_F(Minisign, VerifiesAFileReadInPieces) {
    const auto key = minisign::decode_public_key(key_setting("a"));
    EXPECT_EQ(minisign::verify_file(dir_ / "package", signature("package.ed.minisig"), key), "versari 0.2.0");
    // The legacy format covers the file's own bytes, so this run shows that reading from disk
    // works for both formats.
    EXPECT_EQ(minisign::verify_file(dir_ / "package", signature("package.legacy.minisig"), key),
              "versari 0.2.0");
    std::string flipped = package_;
    flipped[70000] ^= 0x40;  // inside the second piece
    write(dir_ / "package", flipped);
    EXPECT_THROW(minisign::verify_file(dir_ / "package", signature("package.ed.minisig"), key),
                 minisign::Error);
    // A file that cannot be opened raises the verifier's own error type, just as a bad signature
    // does.
    EXPECT_THROW(minisign::verify_file(dir_ / "missing", signature("package.ed.minisig"), key),
                 minisign::Error);
}

TEST_F(Minisign, RefusesBadKeys) {
    const std::string pub = read_file(dir_ / "a.pub");
    std::string wrong_algorithm = minisign::decode_base64(line_of(pub, 1), "key");
    // The length stays right, so the refusal has to come from the algorithm check. The bytes
    // compare by case: a key starting with "ED" is not accepted.
    wrong_algorithm.replace(0, 2, "ED");
    struct Case {
        std::string setting;
        std::string error;
    };
    // The rows go inward through the layers: the setting itself, its outer Base64, the two lines
    // of the file, the length of the key and its algorithm. The fourth row is a good key line
    // without the comment line above it, which decode_public_key refuses.
    for (const auto& c : std::vector<Case>{
             {"", "no update key"},
             {"not base64!", "the update key is not valid Base64"},
             {base64("just one line\n"), "the update key is not a minisign public key"},
             {base64(line_of(pub, 1)), "the update key is not a minisign public key"},
             {base64(line_of(pub, 0) + "\n" + line_of(pub, 1).substr(0, 40) + "\n"),
              "the update key has the wrong length"},
             {base64(line_of(pub, 0) + "\n" + base64(wrong_algorithm) + "\n"),
              "the update key is not an Ed25519 key"},
         }) {
        SCOPED_TRACE(c.setting);
        try {
            minisign::decode_public_key(c.setting);
            ADD_FAILURE() << "accepted";
        } catch (const minisign::Error& e) {
            EXPECT_EQ(std::string(e.what()), c.error);
        }
    }
    // The key line alone, as a build setting might give it, reads the same key.
    const auto whole = minisign::decode_public_key(base64(pub));
    // Takes the key line without the outer Base64, unlike decode_public_key, which needs the
    // encoded two-line file.
    const auto line = minisign::parse_public_key_line(line_of(pub, 1));
    EXPECT_EQ(whole.key_id, line.key_id);
    EXPECT_EQ(whole.key, line.key);
}
