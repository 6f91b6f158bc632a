/*
 * Compares a file on disk with a catalogue entry, cheapest test first: its length from stat, then
 * a streamed SHA-256 of its content. Each outcome other than a match returns early with its own
 * message, and an empty optional means the file matched. Two small owners free the digest context
 * and the descriptor on whichever return is taken.
 */
#include "models/verify.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <system_error>
#include <vector>

namespace versari::models {
namespace {

std::string system_text(int error) { return std::error_code(error, std::generic_category()).message(); }

struct DigestDeleter {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

class ReadFd {
  public:
    explicit ReadFd(int fd) : fd_(fd) {}
    ~ReadFd() {
        if (fd_ >= 0) ::close(fd_);
    }
    // A copy would close the same descriptor twice.
    ReadFd(const ReadFd&) = delete;
    ReadFd& operator=(const ReadFd&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

}  // namespace

std::optional<std::string> verify_model_checksum(const std::filesystem::path& path, const KnownModel& model,
                                                 std::stop_token stop) {
    const std::string shown = path.string();
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return "Cannot read " + shown + ": " + system_text(errno);
    // Only a regular file has a length here; a folder counts as empty.
    const std::uint64_t length = S_ISREG(info.st_mode) ? static_cast<std::uint64_t>(info.st_size) : 0;
    if (length != model.size_bytes) {
        return std::string(model.file_name) + " is " + std::to_string(length) + " bytes, expected " +
               std::to_string(model.size_bytes);
    }

    const ReadFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return "Cannot open " + shown + ": " + system_text(errno);
    const std::unique_ptr<EVP_MD_CTX, DigestDeleter> ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) return "Cannot start SHA-256";
    std::vector<unsigned char> buffer(kVerifyReadBytes);
    for (;;) {
        // Checked before each read, so a stop waits for at most one buffer's worth of reading and
        // hashing.
        if (stop.stop_requested()) return "Verification stopped";
        const ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
        if (n < 0) return "Cannot read " + shown + ": " + system_text(errno);
        // Zero bytes means the end of the file; a short read merely feeds fewer bytes to the
        // digest.
        if (n == 0) break;
        EVP_DigestUpdate(ctx.get(), buffer.data(), static_cast<std::size_t>(n));
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digest_length = 0;
    EVP_DigestFinal_ex(ctx.get(), digest, &digest_length);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < digest_length; ++i) {
        // High half first: the byte 0x5C adds "5" and then "c". The case matters, since the
        // comparison below is exact.
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 0xF];
    }
    if (hex != model.sha256) return std::string(model.file_name) + " does not match its published SHA-256";
    return std::nullopt;
}

}  // namespace versari::models
