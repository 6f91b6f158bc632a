#include "models/download.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "models/http_status.h"
#include "models/verify.h"

namespace versari::models {
namespace fs = std::filesystem;

namespace {

std::string system_text(int error) { return std::error_code(error, std::generic_category()).message(); }

class WriteFd {
  public:
    WriteFd() = default;
    ~WriteFd() { close(); }
    WriteFd(const WriteFd&) = delete;
    WriteFd& operator=(const WriteFd&) = delete;
    bool open(const fs::path& path) {
        fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        return fd_ >= 0;
    }
    int get() const { return fd_; }
    bool is_open() const { return fd_ >= 0; }
    // 0, or the errno of a failed close.
    int close() {
        if (fd_ < 0) return 0;
        const int rc = ::close(fd_);
        fd_ = -1;
        return rc == 0 ? 0 : errno;
    }

  private:
    int fd_ = -1;
};

struct EasyDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct MultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};

// The transfer's state, shared with curl's callbacks.
struct Transfer {
    CURL* curl = nullptr;
    const KnownModel* model = nullptr;
    fs::path part;
    const ProgressCallback* progress = nullptr;
    WriteFd file;
    bool head_done = false;  // a 2xx final head arrived and the ".part" is open
    std::uint64_t downloaded = 0;
    std::optional<std::uint64_t> total;
    std::vector<char> pending;  // received, not yet written
    std::size_t buffer_size = 0;
    // Set by a callback that ended the transfer: the page's text, and whether the ".part" goes.
    std::string failure;
    bool remove_part = false;
};

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    const std::string_view line(data, n);
    // The final head ends once: what follows it (trailers, and a blank line after them) must not open the
    // ".part" again, which would truncate what was written.
    if (t.head_done) return n;
    if (line != "\r\n" && line != "\n") return n;
    long status = 0;
    curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &status);
    // An interim answer or a redirect: curl goes on (a redirect without a target ends as its status).
    if (status < 200 || (status >= 300 && status < 400)) return n;
    if (status >= 400) {
        t.failure = "Download failed: HTTP " + status_text(status);
        return 0;
    }
    curl_off_t length = -1;
    curl_easy_getinfo(t.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (length >= 0) t.total = static_cast<std::uint64_t>(length);
    if (!t.file.open(t.part)) {
        t.failure = "Cannot create file: " + system_text(errno);
        return 0;
    }
    t.head_done = true;
    return n;
}

// Writes what was received since the last write and reports it; false (with the failure) on a write error.
bool flush(Transfer& t) {
    const std::size_t n = t.pending.size();
    if (n == 0) return true;
    for (std::size_t done = 0; done < n;) {
        const ssize_t w = ::write(t.file.get(), t.pending.data() + done, n - done);
        if (w < 0) {
            if (errno == EINTR) continue;
            t.failure = "Write error: " + system_text(errno);
            return false;
        }
        done += static_cast<std::size_t>(w);
    }
    t.pending.clear();
    t.downloaded += n;
    if (*t.progress) {
        try {
            (*t.progress)({t.downloaded, t.total});
        } catch (const std::exception&) {
            // A progress report that cannot be delivered does not end the download.
        }
    }
    return true;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    if (!t.head_done) return n;  // the body of a redirect
    // A body that runs past the model's size would only fill the disk.
    if (t.downloaded + t.pending.size() + n > t.model->size_bytes) {
        t.failure = "Download of " + std::string(t.model->file_name) + " was incomplete or damaged (" +
                    std::string(t.model->file_name) + " is more than " + std::to_string(t.model->size_bytes) +
                    " bytes); please try again.";
        t.remove_part = true;
        return CURL_WRITEFUNC_ERROR;
    }
    // Loopback and fast links hand over many small pieces: they are written, and reported, a buffer at a
    // time.
    t.pending.insert(t.pending.end(), data, data + n);
    if (t.pending.size() >= t.buffer_size && !flush(t)) return CURL_WRITEFUNC_ERROR;
    return n;
}

void remove_quietly(const fs::path& path) {
    std::error_code ignored;
    fs::remove(path, ignored);
}

// Runs the request to its end or until `after_reading` answers false; false when `stop` ended it.
// `after_reading` runs each time curl has taken in what the socket held.
bool perform(CURL* easy, CURLcode& result, const std::stop_token& stop,
             const std::function<bool()>& after_reading) {
    const std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    if (!multi) throw std::runtime_error("HTTP request failed: cannot start a transfer");
    curl_multi_add_handle(multi.get(), easy);
    struct Detach {
        CURLM* multi;
        CURL* easy;
        ~Detach() { curl_multi_remove_handle(multi, easy); }
    } detach{multi.get(), easy};
    // The host's end wakes the wait at once rather than at curl's next time-out.
    const std::stop_callback wake(stop, [m = multi.get()] { curl_multi_wakeup(m); });
    int running = 1;
    while (running > 0) {
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK) break;
        if (stop.stop_requested()) return false;
        if (!after_reading()) return true;
        if (running > 0) curl_multi_poll(multi.get(), nullptr, 0, 1000, nullptr);
        if (stop.stop_requested()) return false;
    }
    int left = 0;
    result = CURLE_FAILED_INIT;
    while (CURLMsg* message = curl_multi_info_read(multi.get(), &left)) {
        if (message->msg == CURLMSG_DONE) result = message->data.result;
    }
    return true;
}

// A cancelled download ends as a stopped one does, ".part" removed, and says it was cancelled. The calls that
// joined it are told the same.
fs::path download_leased(DownloadGuard& guard, DownloadGuard::Lease& lease, const fs::path& dir,
                         const KnownModel& model, const ProgressCallback& progress,
                         const TransferLimits& limits) {
    const ModelRepository& repository = guard.repository();
    try {
        fs::path path =
            download_model_file(dir, model, repository.download_url(model), repository.plain_http_allowed(),
                                progress, lease.stop_token(), limits);
        // Verified on its way in: the listing need not read it again.
        guard.checks().verified(path, model);
        lease.finish(DownloadOutcome{path, {}});
        return path;
    } catch (const std::runtime_error& e) {
        if (lease.cancelled()) {
            lease.finish(DownloadOutcome{std::nullopt, "Download cancelled"});
            throw std::runtime_error("Download cancelled");
        }
        lease.finish(DownloadOutcome{std::nullopt, e.what()});
        throw;
    }
}

}  // namespace

fs::path download_whisper_model(DownloadGuard& guard, const AppFolders& folders, std::string_view name,
                                const ProgressCallback& progress, const TransferLimits& limits) {
    const ModelRepository& repository = guard.repository();
    const KnownModel& model = repository.find(name);
    const fs::path dir = models_dir(folders);
    // From here one download per model: the second waits and then finds the first one's verified file.
    DownloadGuard::Lease lease = guard.enter(model.file_name);
    return download_leased(guard, lease, dir, model, progress, limits);
}

std::optional<fs::path> download_whisper_model_unless_running(DownloadGuard& guard, const AppFolders& folders,
                                                              std::string_view name,
                                                              const ProgressCallback& progress,
                                                              WhenDone when_done,
                                                              const TransferLimits& limits) {
    const ModelRepository& repository = guard.repository();
    const KnownModel& model = repository.find(name);
    const fs::path dir = models_dir(folders);
    std::optional<DownloadGuard::Lease> lease = guard.enter_or_call(model.file_name, std::move(when_done));
    if (!lease) return std::nullopt;
    return download_leased(guard, *lease, dir, model, progress, limits);
}

fs::path download_model_file(const fs::path& dir, const KnownModel& model, const std::string& url,
                             bool plain_http, const ProgressCallback& progress, std::stop_token stop,
                             const TransferLimits& limits) {
    const fs::path target = dir / std::string(model.file_name);
    std::error_code exists_error;
    if (fs::exists(fs::status(target, exists_error))) {
        // A good copy is answered as it is; any other is replaced once a verified one is there.
        if (!verify_model_checksum(target, model, stop)) return target;
    }
    if (stop.stop_requested()) throw std::runtime_error("Download stopped");

    Transfer t;
    const std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
    if (!curl) throw std::runtime_error("HTTP request failed: cannot start a request");
    t.curl = curl.get();
    t.model = &model;
    t.part = partial_file_path(target.string());
    t.progress = &progress;
    t.buffer_size = limits.receive_buffer;
    t.pending.reserve(limits.receive_buffer);
    char error[CURL_ERROR_SIZE] = {};
    const char* protocols = plain_http ? "http,https" : "https";
    curl_easy_setopt(t.curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(t.curl, CURLOPT_PROTOCOLS_STR, protocols);
    curl_easy_setopt(t.curl, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
    curl_easy_setopt(t.curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(t.curl, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(t.curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(t.curl, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(limits.connect_timeout.count() * 1000));
    curl_easy_setopt(t.curl, CURLOPT_LOW_SPEED_LIMIT, limits.stall_speed);
    curl_easy_setopt(t.curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.stall_time.count()));
    curl_easy_setopt(t.curl, CURLOPT_BUFFERSIZE, static_cast<long>(limits.receive_buffer));
    curl_easy_setopt(t.curl, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(t.curl, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(t.curl, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(t.curl, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(t.curl, CURLOPT_ERRORBUFFER, error);

    CURLcode result = CURLE_OK;
    // What one wake-up brought is written and reported at once: a buffer's worth on a fast link, every piece
    // on a slow one.
    const bool finished =
        perform(t.curl, result, stop, [&t] { return !t.head_done || !t.failure.empty() || flush(t); });
    if (!finished) {
        // The host is ending: what was written is of no use to anyone.
        t.file.close();
        if (t.head_done) remove_quietly(t.part);
        throw std::runtime_error("Download stopped");
    }
    if (!t.failure.empty()) {
        t.file.close();
        if (t.remove_part) remove_quietly(t.part);
        throw std::runtime_error(t.failure);
    }
    // What arrived before a cut stays in the ".part" file, as a cut transfer leaves it.
    if (t.head_done && !flush(t)) throw std::runtime_error(t.failure);
    if (result != CURLE_OK) {
        // curl refuses a header line over its limit as "Out of memory", which would send the user looking for
        // memory the machine has.
        const std::string reason = !t.head_done && result == CURLE_OUT_OF_MEMORY
                                       ? "the repository sent a header line too long to read"
                                   : error[0] != '\0' ? error
                                                      : curl_easy_strerror(result);
        throw std::runtime_error((t.head_done ? "Stream error: " : "HTTP request failed: ") + reason);
    }
    if (!t.head_done) {
        long status = 0;
        curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &status);
        throw std::runtime_error("Download failed: HTTP " + status_text(status));
    }

    if (::fsync(t.file.get()) != 0) throw std::runtime_error("Write error: " + system_text(errno));
    if (const int close_error = t.file.close(); close_error != 0)
        throw std::runtime_error("Write error: " + system_text(close_error));

    if (std::optional<std::string> wrong = verify_model_checksum(t.part, model, stop)) {
        remove_quietly(t.part);
        if (stop.stop_requested()) throw std::runtime_error("Download stopped");
        throw std::runtime_error("Download of " + std::string(model.file_name) +
                                 " was incomplete or damaged (" + *wrong + "); please try again.");
    }

    // One step: the old file, good or not, stays usable until the verified one takes its name.
    if (::rename(t.part.c_str(), target.c_str()) != 0) {
        const int rename_error = errno;
        struct stat info {};
        if (::lstat(target.c_str(), &info) == 0) {
            throw std::runtime_error("Cannot replace the old " + std::string(model.file_name) + ": " +
                                     system_text(rename_error));
        }
        throw std::runtime_error("Cannot finish the download: " + system_text(rename_error));
    }
    // The new name on disk too, before the page is told.
    if (const int folder = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return target;
}

}  // namespace versari::models
