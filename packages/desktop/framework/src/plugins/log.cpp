/*
 * Formats log records as text lines and sends them to standard error and to size-limited files
 * that are rotated by time stamp. Every logger from get() writes to one shared distributing sink,
 * whose outputs the plug-in sets in initialize(), so a logger made earlier gains the outputs as
 * well. Each file sink tracks its own size, renames the full file and removes the oldest ones. The
 * level is kept in the shared state for new loggers and for enabled(), and is applied to the
 * existing loggers when the plug-in starts.
 */
#include "versari/fw/plugins/log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <mutex>
#include <optional>
#include <set>

#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/dist_sink.h>
#include <spdlog/spdlog.h>

#include "versari/fw/error.h"
#include "versari/fw/panic.h"
#include "versari/fw/paths.h"

namespace versari::fw::log {
namespace {

namespace fs = std::filesystem;

spdlog::level::level_enum to_spdlog(Level level) {
    switch (level) {
        case Level::Trace:
            return spdlog::level::trace;
        case Level::Debug:
            return spdlog::level::debug;
        case Level::Info:
            return spdlog::level::info;
        case Level::Warn:
            return spdlog::level::warn;
        case Level::Error:
            return spdlog::level::err;
        case Level::Off:
            break;
    }
    return spdlog::level::off;
}

// The reverse of to_spdlog() for printing; spdlog's critical has no Level of its own and is
// printed as ERROR.
std::string_view level_name(spdlog::level::level_enum level) {
    switch (level) {
        case spdlog::level::trace:
            return "TRACE";
        case spdlog::level::debug:
            return "DEBUG";
        case spdlog::level::info:
            return "INFO";
        case spdlog::level::warn:
            return "WARN";
        case spdlog::level::err:
        case spdlog::level::critical:
            return "ERROR";
        default:
            return "OFF";
    }
}

std::string local_time(std::chrono::system_clock::time_point when, const char* format) {
    std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm parts{};
    localtime_r(&seconds, &parts);
    // strftime answers 0 when the text does not fit, so an overlong format gives an empty string
    // and not a cut one.
    char text[64];
    std::size_t n = std::strftime(text, sizeof text, format, &parts);
    return std::string(text, n);
}

// "{time}[{target}][{level}] {message}\n"
std::string format_line(const spdlog::details::log_msg& msg) {
    std::string line = local_time(msg.time, "[%Y-%m-%d][%H:%M:%S]");
    line += '[';
    line.append(msg.logger_name.data(), msg.logger_name.size());
    line += "][";
    line += level_name(msg.level);
    line += "] ";
    line.append(msg.payload.data(), msg.payload.size());
    line += '\n';
    return line;
}

class StderrSink final : public spdlog::sinks::base_sink<std::mutex> {
  protected:
    // base_sink holds its mutex around this call and flush_(), so lines from several threads do
    // not mix. One fwrite of the finished line keeps it in one piece.
    void sink_it_(const spdlog::details::log_msg& msg) override {
        std::string line = format_line(msg);
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fflush(stderr);
    }
    void flush_() override { std::fflush(stderr); }
};

std::string kind_of(const struct stat& info) {
    if (S_ISDIR(info.st_mode)) return "a folder";
    if (S_ISFIFO(info.st_mode)) return "a pipe";
    if (S_ISSOCK(info.st_mode)) return "a socket";
    return "a device";
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// Writes to one current file, and keeps older ones beside it under the same name with a stamp. The
// constructor throws Error if the folder or file cannot be had; later failures in rotate() are
// only reported, since they happen in the middle of a log call.
class RotatingFileSink final : public spdlog::sinks::base_sink<std::mutex> {
  public:
    RotatingFileSink(fs::path folder, std::string name, std::uint64_t max_size, std::size_t keep)
        : folder_(std::move(folder)), name_(std::move(name)), max_size_(max_size), keep_(keep) {
        std::error_code ec;
        fs::create_directories(folder_, ec);
        if (ec || !fs::is_directory(folder_)) {
            std::error_code ignored;
            if (fs::exists(folder_, ignored) && !fs::is_directory(folder_, ignored)) {
                throw Error("cannot create log folder " + folder_.string() +
                            ": a file is in its place; move it out of the way");
            }
            throw Error("cannot create log folder " + folder_.string() + ": " +
                        (ec ? ec.message() : std::string("not a folder")));
        }
        open(false);
        // A file that an earlier run left at the limit is moved away before the first line.
        if (size_ >= max_size_) rotate();
    }

  protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        std::string line = format_line(msg);
        // An empty file takes a line of any length, otherwise a line longer than the limit would
        // rotate every time. With a limit of 100, a file of 80 takes a line of 20, while a file of
        // 90 is rotated first.
        if (size_ > 0 && size_ + line.size() > max_size_) rotate();
        // The file is missing after rotate() failed to open it again. size_ then keeps its old
        // value, so the next line that would pass the limit tries once more.
        if (!file_) return;
        std::fwrite(line.data(), 1, line.size(), file_.get());
        std::fflush(file_.get());
        size_ += line.size();
    }
    void flush_() override {
        if (file_) std::fflush(file_.get());
    }

  private:
    fs::path current() const { return folder_ / (name_ + ".log"); }

    // Only a regular file is written to: a FIFO in its place held the start until something read it (it is
    // opened without waiting, and refused).
    void open(bool truncate) {
        const int flags = O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC | (truncate ? O_TRUNC : O_APPEND);
        const auto refuse = [&](const struct stat& info) {
            throw Error("cannot open log file " + current().string() + ": it is " + kind_of(info) +
                        ", not a file; move it out of the log folder");
        };
        struct stat info {};
        // Looking first gives a folder, pipe or socket its own message instead of the bare error
        // of open. The fstat below repeats the test on what was really opened, as the path may
        // have changed in between.
        if (::stat(current().c_str(), &info) == 0 && !S_ISREG(info.st_mode)) refuse(info);
        // The mode lets only the owner read and write a newly created log.
        const int fd = ::open(current().c_str(), flags, 0600);
        if (fd < 0) throw Error("cannot open log file " + current().string() + ": " + std::strerror(errno));
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            ::close(fd);
            refuse(info);
        }
        std::FILE* f = ::fdopen(fd, truncate ? "w" : "a");
        if (f == nullptr) {
            // close() may overwrite errno, so it is saved for the message.
            const int error = errno;
            ::close(fd);
            throw Error("cannot open log file " + current().string() + ": " + std::strerror(error));
        }
        file_.reset(f);
        // A stream opened for appending need not start at the end, so it is moved there for ftell
        // to give the bytes already in the file.
        std::fseek(f, 0, SEEK_END);
        long end = std::ftell(f);
        size_ = end > 0 ? static_cast<std::uint64_t>(end) : 0;
    }

    // Rotated files sort by their time stamp, then by the counter that keeps names unique within a second;
    // nothing for a name of another form.
    std::optional<std::pair<std::string, unsigned long>> sort_key(const std::string& filename) const {
        // Cuts the name and its "_" from the front and ".log" from the back; the caller must have
        // checked that all of them are there. For the name "app" and a 27-character filename, 27 -
        // 3 - 1 - 4 leaves the 19 characters of a bare stamp.
        std::string stem = filename.substr(name_.size() + 1, filename.size() - name_.size() - 1 - 4);
        auto underscore = stem.rfind('_');
        // A stamp is 19 characters long, so only an underscore at index 19 starts a counter: a
        // stem of stamp plus "_2" gives the stamp and 2. In a bare stamp the last underscore is at
        // index 10, between day and time, and the counter is 0.
        if (underscore != std::string::npos && underscore + 1 < stem.size() && underscore == 19) {
            unsigned long counter = 0;
            const char* first = stem.data() + underscore + 1;
            const char* last = stem.data() + stem.size();
            const auto [end, error] = std::from_chars(first, last, counter);
            if (error == std::errc() && end == last && std::isdigit(static_cast<unsigned char>(*first))) {
                return std::pair{stem.substr(0, underscore), counter};
            }
            if (error == std::errc::result_out_of_range) return std::nullopt;
        }
        return std::pair{stem, 0UL};
    }

    // A name whose counter is out of range is left alone (and said once): sorted among the others it would
    // stop every rotation, and with it the file's lines.
    std::vector<std::string> rotated_names() {
        std::vector<std::pair<std::pair<std::string, unsigned long>, std::string>> keyed;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(folder_, ec)) {
            std::string filename = entry.path().filename().string();
            // The 5 stands for "_" and ".log"; being longer means that at least one character is
            // left for the stem.
            if (filename.size() > name_.size() + 5 && filename.starts_with(name_ + "_") &&
                filename.ends_with(".log") && entry.is_regular_file(ec)) {
                if (auto key = sort_key(filename)) {
                    keyed.emplace_back(std::move(*key), filename);
                } else if (ignored_.insert(filename).second) {
                    std::fprintf(stderr,
                                 "Log: %s is not a rotated log name this program writes; it is left alone.\n",
                                 (folder_ / filename).c_str());
                }
            }
        }
        // Oldest first, as rotate() deletes from the front. Counters compare as numbers, so "_10"
        // comes after "_9", which an ordering by filename would get wrong.
        std::sort(keyed.begin(), keyed.end());
        std::vector<std::string> rotated;
        for (auto& [key, filename] : keyed) rotated.push_back(std::move(filename));
        return rotated;
    }

    // The order matters: close the file, make room, choose a free name, rename, then open a fresh
    // file. It runs under the sink's mutex, or from the constructor before the sink is shared.
    void rotate() {
        file_.reset();
        auto rotated = rotated_names();
        // One place is left for the file about to be renamed: with keep_ at 3, two old files stay.
        // Values 0 and 1 both remove all the old ones and leave just the new one.
        std::size_t allowed = keep_ > 0 ? keep_ - 1 : 0;
        std::error_code ec;
        while (rotated.size() > allowed) {
            fs::remove(folder_ / rotated.front(), ec);
            // The entry goes even if the file could not be removed, so the loop ends in any case.
            rotated.erase(rotated.begin());
        }
        // Within one second the counter only grows, so a newer file never takes an older file's place.
        std::string stamp = local_time(std::chrono::system_clock::now(), "%Y-%m-%d_%H-%M-%S");
        std::optional<unsigned long> highest;
        for (const auto& name : rotated) {
            // rotated_names() returns only names that have a key, so the optional can be read
            // without a test.
            const auto [key, counter] = *sort_key(name);
            if (key == stamp) highest = std::max(highest.value_or(0), counter);
        }
        // The first rotation in a second gets no suffix and counts as 0; the next gets "_1", and
        // with "_1" present the one after gets "_2".
        std::string suffix = highest ? "_" + std::to_string(*highest + 1) : "";
        fs::path target = folder_ / (name_ + "_" + stamp + suffix + ".log");
        fs::rename(current(), target, ec);
        // A file that could not be moved is appended to rather than lost; one that cannot be opened again
        // leaves the lines to the other outputs.
        try {
            // Truncates only when the rename succeeded; otherwise the old lines are still under
            // this path.
            open(!ec);
        } catch (const Error& e) {
            std::fprintf(stderr, "Log: %s\n", e.what());
        }
    }

    fs::path folder_;
    std::string name_;
    std::uint64_t max_size_;
    std::size_t keep_;
    std::unique_ptr<std::FILE, FileCloser> file_;
    std::uint64_t size_ = 0;
    std::set<std::string> ignored_;
};

// `outputs` is one object for the whole run: loggers hold this pointer, so its sinks are exchanged
// and the pointer itself is not.
struct Shared {
    std::mutex mutex;
    std::shared_ptr<spdlog::sinks::dist_sink_mt> outputs = std::make_shared<spdlog::sinks::dist_sink_mt>();
    std::atomic<int> level{static_cast<int>(Level::Off)};
};

Shared& shared() {
    // Built on first use, so logging works during the start-up of other static objects and before
    // the plug-in exists.
    static Shared instance;
    return instance;
}

class LogPlugin final : public Plugin {
  public:
    explicit LogPlugin(Config config) : config_(std::move(config)) {}
    std::string_view name() const override { return "log"; }

    void initialize(const HostHandle& host) override {
        std::vector<spdlog::sink_ptr> sinks;
        // A log file that cannot be had (its folder a file, the file a folder or a pipe) must not stop the
        // application: the run goes on with the other outputs, and standard error says why.
        const auto add_file = [&](const std::function<fs::path()>& folder, const std::string& file_name) {
            // The folder is asked for inside the try, so an Error from looking it up is handled
            // like one from opening the file.
            try {
                sinks.push_back(std::make_shared<RotatingFileSink>(folder(), file_name, config_.max_file_size,
                                                                   config_.keep_rotated));
            } catch (const Error& e) {
                std::fprintf(stderr, "Log: %s. This run logs to standard error only.\n", e.what());
            }
        };
        for (const auto& output : config_.outputs) {
            if (std::holds_alternative<Stderr>(output)) {
                sinks.push_back(std::make_shared<StderrSink>());
            } else if (const auto* dir = std::get_if<LogDir>(&output)) {
                add_file([&host] { return host.app_log_dir(); }, dir->file_name);
            } else if (const auto* folder = std::get_if<Folder>(&output)) {
                add_file([folder] { return folder->folder; }, folder->file_name);
            }
        }
        auto& s = shared();
        s.outputs->set_sinks(std::move(sinks));
        // Stored before the loop below, so that a logger made by get() from here on starts with
        // the new level.
        s.level.store(static_cast<int>(config_.level));
        spdlog::apply_all([&](const std::shared_ptr<spdlog::logger>& logger) {
            logger->set_level(to_spdlog(config_.level));
        });
        spdlog::set_default_logger(get("versari"));
        // Lines still buffered in the sinks would be lost at an exit through the panic path, so it
        // flushes them first.
        panic::set_exit_flush([] { flush(); });
    }

  private:
    Config config_;
};

}  // namespace

std::unique_ptr<Plugin> plugin(Config config) { return std::make_unique<LogPlugin>(std::move(config)); }

std::shared_ptr<spdlog::logger> get(std::string_view target) {
    auto& s = shared();
    // The lock makes look-up and registration one step: two threads asking for the same new target
    // would otherwise both register it, and spdlog throws on a name it already has.
    std::lock_guard lock(s.mutex);
    std::string name(target);
    if (auto existing = spdlog::get(name)) return existing;
    auto logger = std::make_shared<spdlog::logger>(name, s.outputs);
    logger->set_level(to_spdlog(static_cast<Level>(s.level.load())));
    spdlog::register_logger(logger);
    return logger;
}

// Compares the numbers of the enumerators, so Level must stay ordered from the most detailed to
// the gravest. Off is tested on both sides: as the threshold it silences everything, and as a
// message level it is never enabled.
bool enabled(Level level) {
    int current = shared().level.load();
    return current != static_cast<int>(Level::Off) && static_cast<int>(level) >= current &&
           level != Level::Off;
}

void flush() {
    spdlog::apply_all([](const std::shared_ptr<spdlog::logger>& logger) { logger->flush(); });
}

}  // namespace versari::fw::log
