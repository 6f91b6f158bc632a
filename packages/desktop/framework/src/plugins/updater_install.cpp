/*
 * Installs an update package in the way the bundle type calls for: an AppImage is replaced on
 * disk, a deb goes to an external program, and other types are refused. For an AppImage, the
 * package is copied to a temporary file beside the image, flushed, closed and then renamed over
 * it, so the old image stays whole until that single step. A failure before the rename throws
 * Error and a guard object removes the temporary file.
 */
#include "versari/fw/plugins/updater_install.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "versari/fw/error.h"
#include "versari/fw/unique_fd.h"

extern char** environ;

namespace versari::fw::updater {
namespace {

std::string reason() { return std::strerror(errno); }

class SpawningInstaller final : public SystemInstaller {
  public:
    void run(const std::vector<std::string>& argv) override {
        if (argv.empty()) throw Error("no installer program");
        // posix_spawnp takes writable char pointers, so the arguments are copied; args points into
        // these strings, which must stay unchanged until the program has started.
        std::vector<std::string> text = argv;
        std::vector<char*> args;
        for (auto& a : text) args.push_back(a.data());
        args.push_back(nullptr);
        pid_t pid = 0;
        // The error code comes back as the return value, not in errno, so reason() is not used
        // here.
        if (const int rc = ::posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ); rc != 0) {
            throw Error("cannot start " + argv[0] + ": " + std::strerror(rc));
        }
        int status = 0;
        // A signal handled in this process can interrupt the wait; without the retry, the outcome
        // of a running installer would be lost.
        while (::waitpid(pid, &status, 0) < 0) {
            if (errno != EINTR) throw Error("cannot wait for " + argv[0] + ": " + reason());
        }
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return;
        if (WIFEXITED(status))
            throw Error(argv[0] + " ended with status " + std::to_string(WEXITSTATUS(status)));
        throw Error(argv[0] + " was stopped by signal " + std::to_string(WTERMSIG(status)));
    }
};

// Removes the new file unless it was renamed into place.
class NewFile {
  public:
    explicit NewFile(std::filesystem::path path) : path_(std::move(path)) {}
    ~NewFile() {
        if (!placed_) ::unlink(path_.c_str());
    }
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;
    // To be called only once the rename has succeeded; until then, leaving the scope by an
    // exception deletes the file.
    void placed() { placed_ = true; }

  private:
    std::filesystem::path path_;
    bool placed_ = false;
};

void copy_all(int from, int to) {
    std::vector<char> buffer(1 << 20);
    while (true) {
        const ssize_t n = ::read(from, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            throw Error("cannot read the package: " + reason());
        }
        if (n == 0) return;
        // write may take less than it was given: with n = 1000 and 600 bytes taken, the next round
        // writes 400 from offset 600.
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(to, buffer.data() + done, static_cast<std::size_t>(n - done));
            if (w < 0) {
                if (errno == EINTR) continue;
                throw Error("cannot write the new image: " + reason());
            }
            done += w;
        }
    }
}

}  // namespace

std::unique_ptr<SystemInstaller> spawning_installer() { return std::make_unique<SpawningInstaller>(); }

void replace_appimage(const std::filesystem::path& image, const std::filesystem::path& package) {
    std::error_code ec;
    // A link to the image keeps pointing at it: the file it names is replaced.
    const std::filesystem::path target = std::filesystem::canonical(image, ec);
    if (ec) throw Error("cannot find the running image " + image.string() + ": " + ec.message());
    struct stat old {};
    if (::stat(target.c_str(), &old) != 0) throw Error("cannot read the running image: " + reason());

    UniqueFd in(::open(package.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in) throw Error("cannot read the package: " + reason());
    // The same folder means the same file system, which rename needs. "App.AppImage" gives
    // ".App.AppImage.update-XXXXXX", and mkostemp overwrites the X's, so pattern then holds the
    // real path.
    std::string pattern =
        (target.parent_path() / ("." + target.filename().string() + ".update-XXXXXX")).string();
    UniqueFd out(::mkostemp(pattern.data(), O_CLOEXEC));
    if (!out) throw Error("cannot write beside " + target.string() + ": " + reason());
    NewFile guard{std::filesystem::path(pattern)};
    // mkostemp creates the file for its owner alone and not executable; the old image's permission
    // bits are carried over so that the new one can still be started.
    if (::fchmod(out.get(), old.st_mode & 07777) != 0)
        throw Error("cannot set the new image's mode: " + reason());
    copy_all(in.get(), out.get());
    // The contents must be on disk before the rename, or a crash could leave the image's name on
    // incomplete data.
    if (::fsync(out.get()) != 0) throw Error("cannot write the new image: " + reason());
    try {
        // Closed by hand before the rename, so that an error reported only on closing still stops
        // the replacement.
        out.close();
    } catch (const std::system_error& e) {
        throw Error(std::string("cannot write the new image: ") + e.code().message());
    }
    if (::rename(pattern.c_str(), target.c_str()) != 0)
        throw Error("cannot replace " + target.string() + ": " + reason());
    guard.placed();
    // The rename itself reaches the disk with the folder.
    UniqueFd folder(::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // The image is already replaced at this point, so a failure here is not reported.
    if (folder) ::fsync(folder.get());
}

void install_package(std::string_view bundle_type, const std::filesystem::path& package,
                     const std::filesystem::path& appimage, SystemInstaller& installer) {
    if (bundle_type.empty()) throw Error(std::string(kNotInstalled));
    if (bundle_type == "appimage") {
        if (appimage.empty()) throw Error("the running image is unknown (APPIMAGE is not set)");
        replace_appimage(appimage, package);
    } else if (bundle_type == "deb") {
        installer.run({"pkexec", "dpkg", "-i", package.string()});
    } else {
        throw Error("cannot install updates for a " + std::string(bundle_type) + " installation");
    }
}

}  // namespace versari::fw::updater
