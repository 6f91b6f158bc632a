// The clip files: private, never over something already there, bounded in size, and only the files the store
// wrote are ever deleted.
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scratch_folder.h"
#include "transcription/clip_store.h"
#include "versari/fw/paths.h"

namespace {

namespace fs = std::filesystem;
using versari::testing::ScratchFolder;
using versari::transcription::ClipStore;

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string save_error(ClipStore& store, std::span<const std::uint8_t> bytes) {
    try {
        store.save(bytes);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "<saved>";
}

mode_t mode_of(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 0777 : 0;
}

// Zero bytes that cost no memory until read.
class ZeroBytes {
  public:
    explicit ZeroBytes(std::size_t size)
        : size_(size), data_(::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)) {}
    ~ZeroBytes() {
        if (data_ != MAP_FAILED) ::munmap(data_, size_);
    }
    ZeroBytes(const ZeroBytes&) = delete;
    ZeroBytes& operator=(const ZeroBytes&) = delete;
    bool ok() const { return data_ != MAP_FAILED; }
    std::span<const std::uint8_t> span() const { return {static_cast<const std::uint8_t*>(data_), size_}; }

  private:
    std::size_t size_;
    void* data_;
};

class EnvVar {
  public:
    EnvVar(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~EnvVar() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    EnvVar(const EnvVar&) = delete;
    EnvVar& operator=(const EnvVar&) = delete;

  private:
    const char* name_;
    std::optional<std::string> old_;
};

const std::vector<std::uint8_t> kBytes{'R', 'I', 'F', 'F', 0, 1, 255};

TEST(ClipStore, InTheAppsPrivateTemporaryFolderAClipIsOwnerOnlyWithExactlyTheBytes) {
    const ScratchFolder runtime;
    const EnvVar xdg("XDG_RUNTIME_DIR", runtime.path().string());
    ClipStore store([] { return versari::fw::paths::temp_dir("com.versari.desktop"); });
    const fs::path path = store.save(kBytes);
    EXPECT_EQ(path.parent_path(), runtime / "com.versari.desktop");
    EXPECT_EQ(mode_of(path.parent_path()), 0700U);
    EXPECT_EQ(mode_of(path), 0600U);
    EXPECT_EQ(read_file(path), std::string(kBytes.begin(), kBytes.end()));
    EXPECT_TRUE(store.issued(path.string()));
}

TEST(ClipStore, AFolderThatIsALinkOrSomeoneElsesIsRefused) {
    const ScratchFolder runtime;
    const EnvVar xdg("XDG_RUNTIME_DIR", runtime.path().string());
    fs::create_directories(runtime / "elsewhere");
    fs::create_directory_symlink(runtime / "elsewhere", runtime / "com.versari.desktop");
    ClipStore store([] { return versari::fw::paths::temp_dir("com.versari.desktop"); });
    EXPECT_EQ(save_error(store, kBytes), "Cannot create temp file: temporary folder " +
                                             (runtime / "com.versari.desktop").string() +
                                             " is not owned by this user");
    EXPECT_TRUE(fs::is_empty(runtime / "elsewhere"));

    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a folder to another user";
    fs::remove(runtime / "com.versari.desktop");
    fs::create_directories(runtime / "com.versari.desktop");
    ASSERT_EQ(::chown((runtime / "com.versari.desktop").c_str(), 65534, 65534), 0);
    EXPECT_EQ(save_error(store, kBytes), "Cannot create temp file: temporary folder " +
                                             (runtime / "com.versari.desktop").string() +
                                             " is not owned by this user");
    EXPECT_TRUE(fs::is_empty(runtime / "com.versari.desktop"));
}

TEST(ClipStore, ALinkOrFilePlantedAtTheNameIsLeftAloneAndTheClipTakesANewName) {
    const ScratchFolder dir;
    std::ofstream(dir / "victim") << "someone's file";
    fs::create_symlink(dir / "victim", dir / "whisper-a-1.wav");
    std::ofstream(dir / "whisper-b-1.wav") << "planted";
    std::vector<std::string> names{"whisper-a-1.wav", "whisper-b-1.wav", "whisper-c-1.wav"};
    std::size_t next = 0;
    ClipStore store([&] { return dir.path(); }, [&] { return names.at(next++); });
    EXPECT_EQ(store.save(kBytes), dir / "whisper-c-1.wav");
    EXPECT_EQ(read_file(dir / "victim"), "someone's file");
    EXPECT_TRUE(fs::is_symlink(dir / "whisper-a-1.wav"));
    EXPECT_EQ(read_file(dir / "whisper-b-1.wav"), "planted");
    EXPECT_FALSE(store.issued((dir / "whisper-b-1.wav").string()));

    // A name that stays taken ends after a few tries.
    ClipStore stuck([&] { return dir.path(); }, [] { return std::string("whisper-b-1.wav"); });
    EXPECT_EQ(save_error(stuck, kBytes), "Cannot create temp file: File exists");
    EXPECT_EQ(read_file(dir / "whisper-b-1.wav"), "planted");
}

TEST(ClipStore, TwoHoursOfAudioIsTheLargestClip) {
    const ScratchFolder dir;
    ClipStore store([&] { return dir.path(); });
    const ZeroBytes over(ClipStore::kMaxBytes + 1);
    ASSERT_TRUE(over.ok());
    EXPECT_EQ(save_error(store, over.span()), "Clip too large: 230400045 bytes (at most 230400044)");
    EXPECT_TRUE(fs::is_empty(dir.path()));
    const ZeroBytes at(ClipStore::kMaxBytes);
    ASSERT_TRUE(at.ok());
    const fs::path path = store.save(at.span());
    EXPECT_EQ(fs::file_size(path), ClipStore::kMaxBytes);
    store.remove(path.string());
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

// The folder is memory on most desktops: clips nobody transcribes pile up there until the host ends.
TEST(ClipStore, AtMostFourClipsAreHeldAtOnceAndARemovedOneMakesRoom) {
    const ScratchFolder dir;
    ClipStore store([&] { return dir.path(); });
    const std::string full =
        "Too many clips waiting: at most 4 clips (1 GiB together) are held for transcription; try again once "
        "one is transcribed";
    std::vector<fs::path> held;
    for (int i = 0; i < 4; ++i) held.push_back(store.save(kBytes));
    EXPECT_EQ(save_error(store, kBytes), full);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 4);

    store.remove(held.back().string());
    held.back() = store.save(kBytes);
    EXPECT_EQ(save_error(store, kBytes), full);
    // A clip changed behind the store's back is no longer held either.
    fs::remove(held.front());
    store.remove(held.front().string());
    EXPECT_EQ(save_error(store, kBytes), "<saved>");
    EXPECT_EQ(save_error(store, kBytes), full);
    store.shut_down(std::chrono::steady_clock::now());
    EXPECT_EQ(save_error(store, kBytes), "<saved>");
}

TEST(ClipStore, OnlyTheFileItWroteIsDeletedNowOrAtTheEnd) {
    const ScratchFolder dir;
    ClipStore store([&] { return dir.path(); });
    const fs::path replaced = store.save(kBytes);
    const fs::path left = store.save(kBytes);
    // Another file put at an issued name is not the clip.
    fs::remove(replaced);
    std::ofstream(replaced) << "another file";
    EXPECT_FALSE(store.issued(replaced.string()));
    store.remove(replaced.string());
    EXPECT_EQ(read_file(replaced), "another file");

    store.shut_down(std::chrono::steady_clock::now());
    EXPECT_FALSE(fs::exists(left));
    EXPECT_EQ(read_file(replaced), "another file");
}

}  // namespace
