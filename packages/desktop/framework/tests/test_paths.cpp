/*
 * Checks where the framework places an application's data, log and temporary folders, and that
 * private folders end up open to their owner only. The locations are driven through environment
 * variables, which EnvVar sets for one scope and then puts back. The permission tests work on real
 * folders below the temp directory, named by process id and removed at the end.
 */
#include "versari/fw/paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "versari/fw/error.h"

namespace fw = versari::fw;
namespace fs = std::filesystem;

namespace {

// Sets or clears an environment variable for one test and restores it afterwards.
class EnvVar {
  public:
    EnvVar(const char* name, std::optional<std::string> value) : name_(name) {
        // Copied at once, because the setenv below may invalidate the pointer that getenv
        // returned.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) {
            setenv(name, value->c_str(), 1);
        } else {
            unsetenv(name);
        }
    }
    ~EnvVar() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

  private:
    // Only the pointer is kept, so the name must outlive the object, as a string literal does.
    const char* name_;
    std::optional<std::string> old_;
};

// An unset variable (nullopt) and an empty one are separate inputs, and the cases use both.
struct FolderCase {
    std::optional<std::string> xdg_data, xdg_state, home;
    std::string data, log;  // empty: "unknown path"
};

// GoogleTest finds this by argument lookup and shows the three variables when a case fails.
void PrintTo(const FolderCase& c, std::ostream* os) {
    auto show = [](const std::optional<std::string>& v) {
        return v ? "\"" + *v + "\"" : std::string("unset");
    };
    *os << "XDG_DATA_HOME=" << show(c.xdg_data) << " XDG_STATE_HOME=" << show(c.xdg_state)
        << " HOME=" << show(c.home);
}

}  // namespace

class Folders : public ::testing::TestWithParam<FolderCase> {};

TEST_P(Folders, FormedFromXdgOrHome) {
    const auto& c = GetParam();
    // All three are set or cleared in each case, so the values of the machine running the test
    // never leak in.
    EnvVar data("XDG_DATA_HOME", c.xdg_data), state("XDG_STATE_HOME", c.xdg_state), home("HOME", c.home);
    if (c.data.empty()) {
        try {
            fw::paths::app_data_dir("com.versari.desktop");
            FAIL() << "expected unknown path";
        } catch (const fw::Error& e) {
            EXPECT_STREQ(e.what(), "unknown path");
        }
    } else {
        EXPECT_EQ(fw::paths::app_data_dir("com.versari.desktop"), fs::path(c.data));
    }
    if (c.log.empty()) {
        EXPECT_THROW(fw::paths::app_log_dir("com.versari.desktop"), fw::Error);
    } else {
        EXPECT_EQ(fw::paths::app_log_dir("com.versari.desktop"), fs::path(c.log));
    }
}

// Data and logs are resolved separately. With XDG_DATA_HOME=/x/data and nothing else, the data
// folder is /x/data/com.versari.desktop while the log folder is unknown. An empty XDG_STATE_HOME
// falls back to HOME like an unset one, and a relative HOME is no help at all.
INSTANTIATE_TEST_SUITE_P(
    Cases, Folders,
    ::testing::Values(FolderCase{"/x/data", "/x/state", "/home/u", "/x/data/com.versari.desktop",
                                 "/x/state/com.versari.desktop/logs"},
                      FolderCase{std::nullopt, std::nullopt, "/home/u",
                                 "/home/u/.local/share/com.versari.desktop",
                                 "/home/u/.local/state/com.versari.desktop/logs"},
                      // Relative XDG values are ignored.
                      FolderCase{"rel/data", "", "/home/u", "/home/u/.local/share/com.versari.desktop",
                                 "/home/u/.local/state/com.versari.desktop/logs"},
                      FolderCase{"/x/data", std::nullopt, std::nullopt, "/x/data/com.versari.desktop", ""},
                      FolderCase{std::nullopt, std::nullopt, std::nullopt, "", ""},
                      FolderCase{std::nullopt, std::nullopt, "relative-home", "", ""}));

TEST(TempFolder, IsPrivateAndReused) {
    fs::path base = fs::temp_directory_path() / ("fw-paths-" + std::to_string(::getpid()));
    fs::create_directories(base);
    EnvVar runtime("XDG_RUNTIME_DIR", base.string());
    fs::path dir = fw::paths::temp_dir("com.versari.desktop");
    EXPECT_EQ(dir, base / "com.versari.desktop");
    struct stat info {};
    ASSERT_EQ(::stat(dir.c_str(), &info), 0);
    // The mask drops the file type bits and leaves the permissions.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ::chmod(dir.c_str(), 0755);
    // The folder was loosened to 0755 just above. Asking again must return the same path and
    // tighten it, not merely accept what is there.
    EXPECT_EQ(fw::paths::temp_dir("com.versari.desktop"), dir);
    ASSERT_EQ(::stat(dir.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    fs::remove_all(base);
}

TEST(PrivateFolder, IsMadeOrTightenedToOwnerOnly) {
    fs::path base = fs::temp_directory_path() / ("fw-private-" + std::to_string(::getpid()));
    fs::create_directories(base);
    struct Case {
        const char* name;
        std::optional<mode_t> made_with;  // none: missing before
    };
    for (const Case& c : {Case{"missing/inner", std::nullopt}, Case{"open", 0755}, Case{"shared", 0777},
                          Case{"readable", 0750}, Case{"private", 0700}}) {
        const fs::path dir = base / c.name;
        if (c.made_with) {
            fs::create_directories(dir);
            // Set explicitly, because the umask trims the mode of a new folder: under 022 a wanted
            // 0777 would become 0755.
            ASSERT_EQ(::chmod(dir.c_str(), *c.made_with), 0);
        }
        fw::paths::create_private_dir(dir);
        struct stat info {};
        ASSERT_EQ(::stat(dir.c_str(), &info), 0) << c.name;
        EXPECT_EQ(info.st_mode & 0777, 0700u) << c.name;
    }
    // A file in its place is refused by name.
    std::ofstream(base / "file") << "x";
    try {
        fw::paths::create_private_dir(base / "file");
        // Unlike FAIL() this does not return, so the folder is still removed below.
        ADD_FAILURE() << "a file passed for a folder";
    } catch (const fw::Error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "cannot create folder " + (base / "file").string() + ": not a folder");
    }
    fs::remove_all(base);
}
