#pragma once

// Putting a verified update package in place. An AppImage is replaced in one step: the package's bytes go
// to a new file beside the image with the image's mode, are synced and renamed over it, so the image is
// never half written. A Debian package goes to the system's package manager through polkit, as an argument
// list (never a shell): `pkexec dpkg -i <file>`.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace versari::fw::updater {

// Runs a system program and waits for it; throws fw::Error when it cannot start or does not succeed.
class SystemInstaller {
  public:
    virtual ~SystemInstaller() = default;
    virtual void run(const std::vector<std::string>& argv) = 0;
};

// Starts the program itself (found on PATH) with the arguments as given.
std::unique_ptr<SystemInstaller> spawning_installer();

// Throws fw::Error with the reason; the image is then as it was.
void replace_appimage(const std::filesystem::path& image, const std::filesystem::path& package);

// Why a build run from its folder (no bundle type) installs nothing: no package manager put it there.
inline constexpr std::string_view kNotInstalled =
    "this copy of Versari runs from its build folder, not from an installed package, so it cannot install "
    "updates itself. Download the new version and install it instead.";

// By the installation's bundle type: "appimage" replaces `appimage` (the running image's path), "deb" hands
// the package to `installer`. None (empty) throws fw::Error with kNotInstalled; any other type, or an
// AppImage without its path, throws fw::Error too.
void install_package(std::string_view bundle_type, const std::filesystem::path& package,
                     const std::filesystem::path& appimage, SystemInstaller& installer);

}  // namespace versari::fw::updater
