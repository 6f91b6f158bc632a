/*
 * Checks on real files how a downloaded update is put in place: replace_appimage swaps an image
 * file, and install_package picks a way by bundle type or refuses. The tests work in temporary
 * folders and look at what is left there afterwards, after failures as well. RecordingInstaller
 * takes the place of the system installer, so the package tests see the command line without
 * anything being installed. The last test starts real programs, chosen for their exit status
 * alone.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "test_support.h"
#include "versari/fw/error.h"
#include "versari/fw/plugins/updater_install.h"

namespace fs = std::filesystem;
namespace fw = versari::fw;
namespace updater = versari::fw::updater;
using fw::testing::read_file;
using fw::testing::TempFolder;

namespace {

// The stream is a temporary, closed when the statement ends, so the bytes can be read by the very
// next call.
void write(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

mode_t mode_of(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    // Drops the file type and keeps the permission, set-id and sticky bits: 0100751 becomes 0751.
    return st.st_mode & 07777;
}

std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(dir)) out.push_back(entry.path().filename().string());
    // Directory iteration has no fixed order, so the names are sorted before they are compared.
    std::sort(out.begin(), out.end());
    return out;
}

// Keeps each argument list as it was passed, so a test can check the boundaries between arguments
// and not just the joined text.
class RecordingInstaller final : public updater::SystemInstaller {
  public:
    void run(const std::vector<std::string>& argv) override { calls.push_back(argv); }
    std::vector<std::vector<std::string>> calls;
};

}  // namespace

TEST(UpdaterInstall, TheImageGetsTheNewBytesWithItsModeAndNothingElseStays) {
    TempFolder apps, downloads;
    const fs::path image = apps.path() / "Versari.AppImage";
    write(image, "old image");
    // A newly created file does not get execute bits by default, so finding 0751 afterwards shows
    // that the mode was carried over from the old image.
    ASSERT_EQ(::chmod(image.c_str(), 0751), 0);
    // The extra 17 bytes make the last piece a short one, which catches a copy that handles only
    // full buffers.
    const std::string bytes(3 * 1024 * 1024 + 17, '\x7f');  // more than one copy buffer
    write(downloads.path() / "update", bytes);

    updater::replace_appimage(image, downloads.path() / "update");

    EXPECT_EQ(read_file(image), bytes);
    EXPECT_EQ(mode_of(image), 0751U);
    // A temporary file left beside the image would show up as a second name.
    EXPECT_EQ(names_in(apps.path()), std::vector<std::string>{"Versari.AppImage"});
}

TEST(UpdaterInstall, ALinkToTheImageStaysALinkToTheReplacedImage) {
    TempFolder apps, downloads;
    write(apps.path() / "Versari-0.1.5.AppImage", "old image");
    fs::create_symlink(apps.path() / "Versari-0.1.5.AppImage", apps.path() / "Versari.AppImage");
    write(downloads.path() / "update", "new image");

    // Renaming the new file onto the link's own path would turn the link into a plain file and
    // leave the old image as it was. The link has to be followed first.
    updater::replace_appimage(apps.path() / "Versari.AppImage", downloads.path() / "update");

    EXPECT_TRUE(fs::is_symlink(apps.path() / "Versari.AppImage"));
    EXPECT_EQ(read_file(apps.path() / "Versari-0.1.5.AppImage"), "new image");
}

TEST(UpdaterInstall, AFailureLeavesTheOldImageAndNoNewFile) {
    struct Case {
        std::string name;
        bool image_is_folder;  // the rename over it fails
        bool package_missing;
    };
    for (const Case& c :
         {Case{"the rename fails", true, false}, Case{"the package cannot be read", false, true}}) {
        SCOPED_TRACE(c.name);
        TempFolder apps, downloads;
        const fs::path image = apps.path() / "Versari.AppImage";
        // A file cannot be renamed over a folder, and that holds for root too, where a permission
        // bit would not stop it. The file inside gives the test content to compare afterwards.
        if (c.image_is_folder) {
            fs::create_directory(image);
            write(image / "inside", "old");
        } else {
            write(image, "old image");
        }
        if (!c.package_missing) write(downloads.path() / "update", "new image");

        EXPECT_THROW(updater::replace_appimage(image, downloads.path() / "update"), fw::Error);

        EXPECT_EQ(names_in(apps.path()), std::vector<std::string>{"Versari.AppImage"});
        EXPECT_EQ(read_file(c.image_is_folder ? image / "inside" : image),
                  c.image_is_folder ? "old" : "old image");
    }
}

TEST(UpdaterInstall, ADebianPackageGoesToPkexecDpkgAsArguments) {
    TempFolder downloads;
    // The name holds a semicolon and spaces, so a command line put together for a shell would
    // break it apart. It must arrive as one argument.
    const fs::path package = downloads.path() / "update; rm -rf ~";
    write(package, "deb");
    RecordingInstaller installer;

    updater::install_package("deb", package, "", installer);

    ASSERT_EQ(installer.calls.size(), 1U);
    EXPECT_EQ(installer.calls[0], (std::vector<std::string>{"pkexec", "dpkg", "-i", package.string()}));
}

TEST(UpdaterInstall, OtherInstallationsAreRefused) {
    TempFolder downloads;
    write(downloads.path() / "update", "x");
    RecordingInstaller installer;
    try {
        updater::install_package("rpm", downloads.path() / "update", "", installer);
        // FAIL records the failure and returns without throwing, so the catch below cannot hide
        // it.
        FAIL() << "installed an rpm";
    } catch (const fw::Error& e) {
        EXPECT_STREQ(e.what(), "cannot install updates for a rpm installation");
    }
    EXPECT_THROW(updater::install_package("appimage", downloads.path() / "update", "", installer), fw::Error);
    try {
        // An empty bundle type gets a text of its own, not the "cannot install updates for a ..."
        // form with a gap in it.
        updater::install_package("", downloads.path() / "update", "", installer);
        FAIL() << "installed a build run from its folder";
    } catch (const fw::Error& e) {
        EXPECT_EQ(e.what(), std::string(updater::kNotInstalled));
    }
    // The refusals must come before the installer is called, not after.
    EXPECT_TRUE(installer.calls.empty());
}

TEST(UpdaterInstall, TheSpawningInstallerReportsTheProgramsFailure) {
    const auto installer = updater::spawning_installer();
    EXPECT_NO_THROW(installer->run({"true"}));
    try {
        installer->run({"false"});
        FAIL() << "false succeeded";
    } catch (const fw::Error& e) {
        EXPECT_STREQ(e.what(), "false ended with status 1");
    }
    // A program that cannot be started raises the same error type as one that ends with a failure
    // status, so callers need one handler.
    EXPECT_THROW(installer->run({"versari-no-such-program"}), fw::Error);
}
