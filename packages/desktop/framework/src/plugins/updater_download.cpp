/*
 * Downloads a package over HTTP into a private ".part" file and renames it once it is complete and
 * flushed to disk. libcurl drives the transfer and calls back into a Transfer object, which writes
 * the chunks, enforces the size limit, reports events and notices a stop request. Callbacks cannot
 * throw through libcurl, so they leave their reason in the Transfer and abort; the main function
 * turns that into an exception. Until the rename has succeeded, a guard deletes the file on every
 * way out.
 */
#include "versari/fw/plugins/updater_download.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <memory>

#include "versari/fw/error.h"
#include "versari/fw/unique_fd.h"

namespace versari::fw::updater {
namespace {

struct CurlDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};

// Removes the file unless the download completed.
class PartialFile {
  public:
    explicit PartialFile(std::filesystem::path path) : path_(std::move(path)) {}
    ~PartialFile() {
        if (!kept_) {
            std::error_code ec;
            std::filesystem::remove(path_, ec);
        }
    }
    PartialFile(const PartialFile&) = delete;
    PartialFile& operator=(const PartialFile&) = delete;
    void keep() { kept_ = true; }

  private:
    std::filesystem::path path_;
    bool kept_ = false;
};

struct Transfer {
    CURL* curl;
    int fd;
    std::uint64_t max_bytes;
    std::uint64_t received = 0;
    bool started = false;
    // The reason a callback gave for aborting; libcurl's own code would only say that a callback
    // failed.
    std::string failure;
    const std::function<void(const DownloadEvent&)>* on_event;
    std::stop_token stop;

    // Reached from the first accepted chunk, when the headers are known, and once more after the
    // transfer, so an empty body is announced too. The flag keeps it to one Started event.
    void start() {
        if (started) return;
        started = true;
        curl_off_t length = -1;
        // libcurl gives -1 when the server announced no length, which becomes an absent content
        // length.
        curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        (*on_event)(
            {DownloadEvent::Kind::Started,
             length >= 0 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(length)) : std::nullopt});
    }
};

std::size_t write_chunk(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    long status = 0;
    curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status >= 300) return n;  // an error page; the status decides after the transfer
    t.start();
    // Checked before writing, so the file does not grow past the limit: with a limit of 100 and 90
    // received, a chunk of 20 aborts the transfer.
    if (t.received + n > t.max_bytes) {
        t.failure = "the package is larger than " + std::to_string(t.max_bytes) + " bytes";
        return CURL_WRITEFUNC_ERROR;
    }
    // write may take less than it was given: of 16384 bytes it may accept 10000, and the next
    // round writes the remaining 6384.
    for (std::size_t done = 0; done < n;) {
        const ssize_t w = ::write(t.fd, data + done, n - done);
        if (w < 0) {
            t.failure = "cannot write the package";
            return CURL_WRITEFUNC_ERROR;
        }
        done += static_cast<std::size_t>(w);
    }
    t.received += n;
    (*t.on_event)({DownloadEvent::Kind::Progress, std::nullopt, n});
    return n;
}

// libcurl also calls this while no data arrives, so a stop request gets through on a stalled
// connection. A non-zero result aborts the transfer.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto& t = *static_cast<Transfer*>(user);
    if (t.stop.stop_requested()) {
        t.failure = "Download stopped";
        return 1;
    }
    return 0;
}

}  // namespace

std::filesystem::path download_package(const std::string& url, const std::filesystem::path& folder,
                                       const std::function<void(const DownloadEvent&)>& on_event,
                                       std::stop_token stop, std::uint64_t max_bytes) {
    if (!url.starts_with("http://") && !url.starts_with("https://")) {
        throw Error("Update URL must use http or https");
    }
    std::string pattern = (folder / "update-XXXXXX.part").string();
    // The 5 is the length of ".part", which mkstemps leaves alone while it replaces the X's in the
    // string itself. The file is created under a name not yet in use.
    UniqueFd fd(::mkstemps(pattern.data(), 5));
    if (!fd) throw Error("cannot create the download file");
    const std::filesystem::path part(pattern);
    PartialFile guard(part);

    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) throw Error("cannot start an HTTP request");
    Transfer t{curl.get(), fd.get(), max_bytes, 0, false, {}, &on_event, std::move(stop)};
    char error[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are held to the same two schemes, since the check above sees just the first URL.
    curl_easy_setopt(curl.get(), CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_MAXREDIRS, 10L);
    // Keeps libcurl from using signals for timeouts, which would not suit a process with several
    // threads.
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT_MS, 30000L);
    // A stalled transfer ends after a minute below one byte per second.
    curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_TIME, 60L);
    // Ends the transfer early when the announced length is already too large; write_chunk counts
    // the bytes for servers that announce none.
    curl_easy_setopt(curl.get(), CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(max_bytes));
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, write_chunk);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &t);
    // The progress callback is off by default, and without it a stop request would go unnoticed.
    curl_easy_setopt(curl.get(), CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl.get(), CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(curl.get(), CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, error);
    const CURLcode code = curl_easy_perform(curl.get());
    if (code != CURLE_OK) {
        // The callback's reason comes first, as libcurl's message for an aborted transfer is less
        // exact.
        if (!t.failure.empty()) throw Error(t.failure);
        if (code == CURLE_FILESIZE_EXCEEDED)
            throw Error("the package is larger than " + std::to_string(max_bytes) + " bytes");
        throw Error(error[0] != '\0' ? error : curl_easy_strerror(code));
    }
    long status = 0;
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
    // An HTTP error status still counts as a successful transfer for libcurl, so it is checked
    // separately. write_chunk has discarded the body in that case.
    if (status < 200 || status >= 300)
        throw Error("the package download answered status " + std::to_string(status));
    t.start();
    // Flushed before the rename, so the final name does not stand for data that is still
    // unwritten.
    if (::fsync(fd.get()) != 0) throw Error("cannot write the package");
    std::filesystem::path done = part;
    // Drops ".part": update-Ab12Cd.part becomes update-Ab12Cd in the same folder.
    done.replace_extension();
    std::error_code ec;
    std::filesystem::rename(part, done, ec);
    if (ec) throw Error("cannot keep the package: " + ec.message());
    guard.keep();
    on_event({DownloadEvent::Kind::Finished, std::nullopt, 0});
    return done;
}

}  // namespace versari::fw::updater
