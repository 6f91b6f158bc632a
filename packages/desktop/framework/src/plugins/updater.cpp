/*
 * Serves four page commands that check for an update, download it, install it, or do both in one
 * go. A check stores each release it finds in a shared Jobs object under a new id, and the other
 * commands look that id up, so a check has to come first. Network, signature and install work runs
 * on the blocking pool while the command's coroutine waits, and errors are carried back to the
 * coroutine as text and rethrown there as command errors. Downloaded files stay on disk, tied to
 * their id, until they are installed, replaced or the Jobs object goes away. At the host's end a
 * stop request breaks off transfers, followed by a bounded wait for running commands.
 */
#include "versari/fw/plugins/updater.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <stop_token>

#include "versari/fw/args.h"
#include "versari/fw/error.h"
#include "versari/fw/paths.h"
#include "versari/fw/plugins/app.h"
#include "versari/fw/plugins/log.h"
#include "versari/fw/plugins/minisign.h"
#include "versari/fw/plugins/updater_endpoints.h"
#include "versari/fw/plugins/updater_manifest.h"

namespace versari::fw::updater {
namespace {

constexpr std::chrono::milliseconds kDefaultCheckTimeout{30'000};
constexpr std::chrono::milliseconds kMaxCheckTimeout{600'000};
// Progress reaches the page in pieces of this size at most this often, not once per network read.
constexpr std::size_t kProgressBytes = 256 * 1024;
constexpr std::chrono::milliseconds kProgressInterval{100};
// How long the host's end waits for a stopped download to remove its file.
constexpr std::chrono::seconds kStopBound{5};

struct Found {
    Release release;
    std::filesystem::path package;  // verified, once downloaded
};

// What the commands share: the updates found so far (by handle id) and the running work, which the host's
// end stops.
struct Jobs {
    // The mutex guards found, next_id and running. Settings and options are filled in by the
    // plug-in's constructor and initialize and are read by the commands without the lock.
    Settings settings;
    Options options;
    std::mutex mutex;
    std::condition_variable idle;
    std::map<std::int64_t, Found> found;
    std::int64_t next_id = 0;
    std::size_t running = 0;
    std::stop_source stop;

    // Runs once the plug-in and the last command have let go of the shared pointer, so no lock is
    // needed. Packages that were downloaded but not installed are deleted here; a failed removal
    // is ignored.
    ~Jobs() {
        for (const auto& [id, entry] : found) {
            std::error_code ec;
            if (!entry.package.empty()) std::filesystem::remove(entry.package, ec);
        }
    }
};

// Counts a command as running until it ends.
class Running {
  public:
    explicit Running(Jobs& jobs) : jobs_(jobs) {
        std::lock_guard lock(jobs_.mutex);
        ++jobs_.running;
    }
    ~Running() {
        {
            std::lock_guard lock(jobs_.mutex);
            --jobs_.running;
        }
        // Notified after the lock is released, so the woken stop() can take the mutex straight
        // away.
        jobs_.idle.notify_all();
    }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

  private:
    // A plain reference is enough because the coroutines hold their own shared pointer to Jobs as
    // a parameter, which outlives their local variables.
    Jobs& jobs_;
};

// A payload that is not a JSON object reads as an empty one, so the readers below report a missing
// argument or take their default. The empty object is static because a reference to it is
// returned.
const Json& arguments(const Invocation& inv) {
    static const Json empty = Json::object();
    const Json* json = std::get_if<Json>(&inv.payload);
    return json != nullptr && json->is_object() ? *json : empty;
}

std::chrono::milliseconds read_timeout(const Invocation& inv) {
    const Json& all = arguments(inv);
    if (!all.contains("timeout") || all.at("timeout").is_null()) return kDefaultCheckTimeout;
    const Json& value = all.at("timeout");
    // Both bounds are allowed, and the fraction is cut off below: 1500.9 gives 1500 ms, while 0.5
    // is refused instead of becoming 0.
    if (!value.is_number() || value.get<double>() < 1 ||
        value.get<double>() > static_cast<double>(kMaxCheckTimeout.count())) {
        throw CommandError("invalid args `timeout` for command `" + inv.command +
                           "`: expected a number of milliseconds from 1 to 600000");
    }
    return std::chrono::milliseconds(static_cast<std::int64_t>(value.get<double>()));
}

std::int64_t read_id(const Invocation& inv) {
    const Json& all = arguments(inv);
    if (!all.contains("id") || !all.at("id").is_number_integer()) {
        throw CommandError("invalid args `id` for command `" + inv.command + "`: expected the update's id");
    }
    const Json& id = all.at("id");
    // Read as a signed number, 2^63 and more would come back as a negative id.
    if (id.is_number_unsigned() && id.get<std::uint64_t>() > std::numeric_limits<std::int64_t>::max()) {
        throw CommandError("invalid args `id` for command `" + inv.command + "`: " + id.dump() +
                           " is beyond the range of an update's id");
    }
    return id.get<std::int64_t>();
}

// The page names the event its progress goes to, one per call.
std::string read_event_name(const Invocation& inv) {
    std::string name = args::read_string(inv, "onEvent");
    const bool fits = !name.empty() && name.size() <= 64 &&
                      name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-") == std::string::npos;
    if (!fits) {
        throw CommandError("invalid args `onEvent` for command `" + inv.command +
                           "`: expected an event name of lower-case letters, digits and dashes");
    }
    return name;
}

// Returns a copy, so the caller can work with the release for minutes without holding the lock.
Release release_of(Jobs& jobs, std::int64_t id) {
    std::lock_guard lock(jobs.mutex);
    const auto it = jobs.found.find(id);
    if (it == jobs.found.end()) throw CommandError("No update with id " + std::to_string(id) + " was found");
    return it->second.release;
}

std::string image_path() {
    const char* image = std::getenv("APPIMAGE");
    return image != nullptr ? std::string(image) : std::string();
}

// A missing date or missing notes become null, so the page finds the same keys in every answer.
Json found_json(std::int64_t id, const std::string& current, const Release& release) {
    return Json{{"id", id},
                {"currentVersion", current},
                {"version", release.version},
                {"date", release.pub_date ? Json(*release.pub_date) : Json(nullptr)},
                {"body", release.notes ? Json(*release.notes) : Json(nullptr)},
                {"rawJson", release.raw}};
}

// Answers null when there is no newer version, otherwise the update with its new id. The arguments
// are read before the command counts as running, so a bad timeout fails at once.
Task<Json> check(const Invocation& inv, std::shared_ptr<Jobs> jobs) {
    const auto timeout = read_timeout(inv);
    const Running running(*jobs);
    const std::string current = inv.handle.config().package.version;
    const Placeholders values{.current_version = current, .bundle_type = app::bundle_type().value_or("")};
    const std::stop_token stop = jobs->stop.get_token();
    std::optional<Release> release;
    std::vector<std::string> passed_over;
    std::optional<std::string> error;
    // The closure may capture locals by reference because they live in the coroutine's frame,
    // which stays suspended until the closure is done. Exceptions are kept as text so that the
    // passed-over endpoints are logged before the command fails.
    co_await inv.handle.runtime().blocking().spawn([&] {
        try {
            release = check_endpoints(
                jobs->settings.endpoints, values,
                [&](const std::string& url) { return http_get(url, timeout, stop); }, &passed_over);
        } catch (const std::exception& e) {
            error = e.what();
        }
    });
    auto logger = log::get("versari::updater");
    for (const auto& line : passed_over) logger->warn("update endpoint passed over: {}", line);
    if (error) throw CommandError(*error);
    if (!release) {
        logger->info("no update newer than {}", current);
        co_return Json(nullptr);
    }
    logger->info("update {} found", release->version);
    std::int64_t id = 0;
    {
        std::lock_guard lock(jobs->mutex);
        // Ids start at 1 and are not reused. Two checks that find the same version give two ids,
        // each with a download of its own.
        id = ++jobs->next_id;
        jobs->found[id] = Found{*release, {}};
    }
    co_return found_json(id, current, *release);
}

// Downloads and verifies; returns the verified package's path. Blocking.
std::filesystem::path fetch_verified(const HostHandle& handle, Jobs& jobs, const Release& release,
                                     const std::string& event) {
    const std::filesystem::path folder = paths::temp_dir(handle.config().identifier) / "updates";
    paths::create_private_dir(folder);
    std::size_t pending = 0;
    auto last = std::chrono::steady_clock::now();
    // Sends the bytes gathered since the last event and restarts both the count and the interval.
    // With quick reads of 16 KiB, the sixteenth brings pending to 262144 and triggers one event
    // with that chunkLength; slower reads are sent once 100 ms have passed.
    const auto send_progress = [&] {
        if (pending == 0) return;
        handle.emit(event, Json{{"event", "Progress"}, {"chunkLength", pending}});
        pending = 0;
        last = std::chrono::steady_clock::now();
    };
    // The stop token ends the transfer from another thread; download_package then throws and
    // cleans up its own file.
    const std::filesystem::path package = download_package(
        release.url, folder,
        [&](const DownloadEvent& e) {
            switch (e.kind) {
                case DownloadEvent::Kind::Started:
                    handle.emit(event, Json{{"event", "Started"},
                                            {"contentLength",
                                             e.content_length ? Json(*e.content_length) : Json(nullptr)}});
                    break;
                case DownloadEvent::Kind::Progress:
                    pending += e.chunk_length;
                    if (pending >= kProgressBytes ||
                        std::chrono::steady_clock::now() - last >= kProgressInterval)
                        send_progress();
                    break;
                case DownloadEvent::Kind::Finished:
                    break;  // after the signature check
            }
        },
        jobs.stop.get_token(), jobs.options.max_package_bytes);
    // By now the file has its final name and download_package no longer removes it, so a failed
    // check has to delete it here. The path is returned, and so can be stored or installed, only
    // after verify_file has passed.
    try {
        const minisign::PublicKey key = minisign::decode_public_key(jobs.settings.pubkey);
        const std::string signature = minisign::decode_base64(release.signature, "the signature");
        minisign::verify_file(package, signature, key);
    } catch (const std::exception& e) {
        std::error_code ec;
        std::filesystem::remove(package, ec);
        throw Error(std::string("Signature verification failed: ") + e.what());
    }
    // Sends what the size and interval limits held back, so the chunkLength values add up to the
    // whole package before Finished arrives. Finished therefore also tells the page that the
    // signature matched.
    send_progress();
    handle.emit(event, Json{{"event", "Finished"}});
    return package;
}

void install_verified(Jobs& jobs, const std::filesystem::path& package) {
    install_package(app::bundle_type().value_or(""), package, image_path(), *jobs.options.installer);
}

enum class Steps { Download, Install, Both };

// Shared body of download, install and download_and_install. The local package variable names the
// file to delete at the end, and each path through the steps sets it with that in mind.
Task<Json> run_steps(const Invocation& inv, std::shared_ptr<Jobs> jobs, Steps steps) {
    const std::int64_t id = read_id(inv);
    // A plain install reports no progress, so it needs no event name from the page.
    const std::string event = steps == Steps::Install ? std::string() : read_event_name(inv);
    const Running running(*jobs);
    // Throws for an unknown id before any work starts. Entries are not erased from the map, so the
    // later found[id] lookups hit an existing one.
    const Release release = release_of(*jobs, id);
    auto logger = log::get("versari::updater");
    std::optional<std::string> error;
    const HostHandle handle = inv.handle;
    co_await inv.handle.runtime().blocking().spawn([&] {
        std::filesystem::path package;
        try {
            // Not worth a download that could never be installed.
            if (steps != Steps::Download && !app::bundle_type()) throw Error(std::string(kNotInstalled));
            if (steps == Steps::Install) {
                // Held just long enough to copy the path; the installer runs without the lock, so
                // other commands and stop() are not blocked by it.
                std::lock_guard lock(jobs->mutex);
                package = jobs->found[id].package;
                if (package.empty()) throw Error("the update has not been downloaded");
            } else {
                package = fetch_verified(handle, *jobs, release, event);
            }
            if (steps == Steps::Download) {
                std::lock_guard lock(jobs->mutex);
                // The map takes the new file and package takes the old path, which the cleanup
                // below deletes. On a first download the old path is empty, so nothing is removed;
                // on a second one the earlier file goes.
                std::swap(jobs->found[id].package, package);
            } else {
                install_verified(*jobs, package);
                std::lock_guard lock(jobs->mutex);
                // A later install with the same id then answers that the update has not been
                // downloaded, instead of using a path whose file is gone.
                jobs->found[id].package.clear();
            }
        } catch (const std::exception& e) {
            error = e.what();
        }
        // What was installed (or failed) is no longer needed; a replaced download goes too.
        std::error_code ec;
        // Still empty when the download or its verification failed, as those remove their own
        // file.
        if (!package.empty()) std::filesystem::remove(package, ec);
    });
    if (error) {
        logger->warn("update {}: {}", release.version, *error);
        throw CommandError(*error);
    }
    logger->info("update {} {}", release.version, steps == Steps::Download ? "downloaded" : "installed");
    co_return Json(nullptr);
}

class UpdaterPlugin final : public Plugin {
  public:
    explicit UpdaterPlugin(Options options) : jobs_(std::make_shared<Jobs>()) {
        // install_verified dereferences the installer without a check, so an empty one is replaced
        // here.
        if (!options.installer) options.installer = spawning_installer();
        jobs_->options = std::move(options);
    }

    std::string_view name() const override { return "updater"; }

    // Without an "updater" section the settings stay empty and start-up goes on; a check then
    // fails because no endpoints are set. A section with wrong types throws here instead.
    void initialize(const HostHandle& host) override {
        Settings settings;
        const Json& all = host.config().plugin_settings;
        if (all.is_object() && all.contains("updater")) {
            const Json& mine = all.at("updater");
            if (!mine.is_object()) throw Error("updater settings must be an object");
            if (mine.contains("endpoints")) {
                for (const auto& endpoint : mine.at("endpoints")) {
                    if (!endpoint.is_string()) throw Error("updater endpoints must be strings");
                    settings.endpoints.push_back(endpoint.get<std::string>());
                }
            }
            if (mine.contains("pubkey")) {
                if (!mine.at("pubkey").is_string()) throw Error("updater pubkey must be a string");
                settings.pubkey = mine.at("pubkey").get<std::string>();
            }
        }
        // Copied before the move below: the commands read this copy, while settings() reads the
        // one managed by the host.
        jobs_->settings = settings;
        host.states().manage(std::make_shared<Settings>(std::move(settings)));
    }

    // Each command's closure holds its own shared pointer, so Jobs outlives the plug-in object if
    // a command is still running. The invocation is moved from only when the command is known;
    // otherwise the caller gets it back untouched with false.
    bool invoke(std::string_view command, Invocation& invocation) override {
        const std::shared_ptr<Jobs> jobs = jobs_;
        if (command == "check") {
            spawn_task(std::move(invocation), [jobs](const Invocation& inv) { return check(inv, jobs); });
        } else if (command == "download") {
            spawn_task(std::move(invocation),
                       [jobs](const Invocation& inv) { return run_steps(inv, jobs, Steps::Download); });
        } else if (command == "install") {
            spawn_task(std::move(invocation),
                       [jobs](const Invocation& inv) { return run_steps(inv, jobs, Steps::Install); });
        } else if (command == "download_and_install") {
            spawn_task(std::move(invocation),
                       [jobs](const Invocation& inv) { return run_steps(inv, jobs, Steps::Both); });
        } else {
            return false;
        }
        return true;
    }

    // A download holding the host's end would keep the window's close waiting for it: it stops, and
    // removes its file, within a few seconds.
    void stop() override {
        // Requested before the wait, or a long download would use up the whole bound. The request
        // cannot be undone, so later transfers with this token end as well. An install takes no
        // token and is merely waited for, at most five seconds.
        jobs_->stop.request_stop();
        std::unique_lock lock(jobs_->mutex);
        // The wait releases the mutex, which Running's destructor needs to lower the count.
        jobs_->idle.wait_for(lock, kStopBound, [&] { return jobs_->running == 0; });
    }

  private:
    std::shared_ptr<Jobs> jobs_;
};

}  // namespace

std::unique_ptr<Plugin> plugin(Options options) {
    return std::make_unique<UpdaterPlugin>(std::move(options));
}

// Throws until initialize has handed the settings to the host's states. The reference points at
// that managed object, not at a copy.
const Settings& settings(const HostHandle& handle) {
    const auto* s = handle.states().try_get<Settings>();
    if (s == nullptr) throw Error("the updater plug-in is not registered");
    return *s;
}

}  // namespace versari::fw::updater
