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

// A file that cannot be opened reads as an empty string, so comparing with non-empty contents also
// fails when the file is missing.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Folds both outcomes into one string, so a single comparison checks that a save failed and with
// which words. The returned path is dropped, so a clip saved through here stays held and counts
// toward the store's limit.
std::string save_error(ClipStore& store, std::span<const std::uint8_t> bytes) {
    try {
        store.save(bytes);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "<saved>";
}

// lstat reports on a link itself rather than its target, so a link cannot pass for the private
// file it points to. A missing path gives 0, which matches neither 0700 nor 0600.
mode_t mode_of(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 0777 : 0;
}

// Zero bytes that cost no memory until read.
class ZeroBytes {
  public:
    // A failed mapping does not throw; it leaves MAP_FAILED in data_, so ok() has to be checked
    // before span() is used.
    explicit ZeroBytes(std::size_t size)
        : size_(size), data_(::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)) {}
    ~ZeroBytes() {
        if (data_ != MAP_FAILED) ::munmap(data_, size_);
    }
    // A copy would unmap the same pages a second time.
    ZeroBytes(const ZeroBytes&) = delete;
    ZeroBytes& operator=(const ZeroBytes&) = delete;
    bool ok() const { return data_ != MAP_FAILED; }
    // The view borrows the mapping and is valid only while this object lives.
    std::span<const std::uint8_t> span() const { return {static_cast<const std::uint8_t*>(data_), size_}; }

  private:
    std::size_t size_;
    void* data_;
};

// Sets an environment variable for one scope, then puts back the earlier value, or its absence.
// The environment belongs to the whole process, so a value left behind would reach later tests.
class EnvVar {
  public:
    EnvVar(const char* name, const std::string& value) : name_(name) {
        // The old value is copied before setenv runs, because the pointer from getenv may no
        // longer be valid after the variable changes.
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
    // Just the pointer is kept, so the name must outlive this object; string literals do.
    const char* name_;
    // Empty means the variable was not set at all, which differs from being set to an empty
    // string.
    std::optional<std::string> old_;
};

// The 0 and the 255 would expose a save that stops at a terminator or treats the data as text.
const std::vector<std::uint8_t> kBytes{'R', 'I', 'F', 'F', 0, 1, 255};

TEST(ClipStore, InTheAppsPrivateTemporaryFolderAClipIsOwnerOnlyWithExactlyTheBytes) {
    const ScratchFolder runtime;
    const EnvVar xdg("XDG_RUNTIME_DIR", runtime.path().string());
    ClipStore store([] { return versari::fw::paths::temp_dir("com.versari.desktop"); });
    const fs::path path = store.save(kBytes);
    EXPECT_EQ(path.parent_path(), runtime / "com.versari.desktop");
    EXPECT_EQ(mode_of(path.parent_path()), 0700U);
    EXPECT_EQ(mode_of(path), 0600U);
    // Building the expected string from iterators keeps the zero byte; built as a C string it
    // would end after "RIFF".
    EXPECT_EQ(read_file(path), std::string(kBytes.begin(), kBytes.end()));
    EXPECT_TRUE(store.issued(path.string()));
}

TEST(ClipStore, AFolderThatIsALinkOrSomeoneElsesIsRefused) {
    const ScratchFolder runtime;
    const EnvVar xdg("XDG_RUNTIME_DIR", runtime.path().string());
    fs::create_directories(runtime / "elsewhere");
    // The link leads to a folder this same user made, so the refusal below comes from its being a
    // link, not from who owns the target.
    fs::create_directory_symlink(runtime / "elsewhere", runtime / "com.versari.desktop");
    ClipStore store([] { return versari::fw::paths::temp_dir("com.versari.desktop"); });
    EXPECT_EQ(save_error(store, kBytes), "Cannot create temp file: temporary folder " +
                                             (runtime / "com.versari.desktop").string() +
                                             " is not owned by this user");
    // Nothing was written through the link before the refusal.
    EXPECT_TRUE(fs::is_empty(runtime / "elsewhere"));

    // The skip leaves the test here, but the link half above has already run and its failures
    // still count.
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a folder to another user";
    // This removes the link and not the folder behind it, which frees the name for a real folder.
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
    // Opening this name in the ordinary way would follow the link and overwrite the victim.
    fs::create_symlink(dir / "victim", dir / "whisper-a-1.wav");
    std::ofstream(dir / "whisper-b-1.wav") << "planted";
    std::vector<std::string> names{"whisper-a-1.wav", "whisper-b-1.wav", "whisper-c-1.wav"};
    std::size_t next = 0;
    // Each try takes the next name: the first is a link, the second a file, the third is free. A
    // fourth request would make at() throw, so the test also fails if the store asks for more
    // names than it needs.
    ClipStore store([&] { return dir.path(); }, [&] { return names.at(next++); });
    EXPECT_EQ(store.save(kBytes), dir / "whisper-c-1.wav");
    EXPECT_EQ(read_file(dir / "victim"), "someone's file");
    EXPECT_TRUE(fs::is_symlink(dir / "whisper-a-1.wav"));
    EXPECT_EQ(read_file(dir / "whisper-b-1.wav"), "planted");
    // Having tried a name does not make the file there the store's own.
    EXPECT_FALSE(store.issued((dir / "whisper-b-1.wav").string()));

    // A name that stays taken ends after a few tries.
    ClipStore stuck([&] { return dir.path(); }, [] { return std::string("whisper-b-1.wav"); });
    // The generator repeats one taken name, so the save can end only by giving up, and the
    // system's error text is passed on.
    EXPECT_EQ(save_error(stuck, kBytes), "Cannot create temp file: File exists");
    EXPECT_EQ(read_file(dir / "whisper-b-1.wav"), "planted");
}

TEST(ClipStore, TwoHoursOfAudioIsTheLargestClip) {
    const ScratchFolder dir;
    ClipStore store([&] { return dir.path(); });
    // One byte over the limit. The limit is 7200 seconds times 32000 bytes, plus 44, which makes
    // 230400044.
    const ZeroBytes over(ClipStore::kMaxBytes + 1);
    ASSERT_TRUE(over.ok());
    EXPECT_EQ(save_error(store, over.span()), "Clip too large: 230400045 bytes (at most 230400044)");
    EXPECT_TRUE(fs::is_empty(dir.path()));
    const ZeroBytes at(ClipStore::kMaxBytes);
    ASSERT_TRUE(at.ok());
    // The limit itself is accepted, so the bound is inclusive.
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
    // Four clips of seven bytes fill the store, so the limit counts clips, however small. Four of
    // the largest come to 921600176 bytes, which is below the 1 GiB named in the message.
    for (int i = 0; i < 4; ++i) held.push_back(store.save(kBytes));
    EXPECT_EQ(save_error(store, kBytes), full);
    // The refused fifth save left no file of its own.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 4);

    store.remove(held.back().string());
    held.back() = store.save(kBytes);
    EXPECT_EQ(save_error(store, kBytes), full);
    // A clip changed behind the store's back is no longer held either.
    fs::remove(held.front());
    // The file is already gone, yet remove must still release its place.
    store.remove(held.front().string());
    EXPECT_EQ(save_error(store, kBytes), "<saved>");
    // One save fits and the next does not, so exactly one place was released.
    EXPECT_EQ(save_error(store, kBytes), full);
    store.shut_down(std::chrono::steady_clock::now());
    // Shutting down empties the store but does not close it to later saves.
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
    // The path was issued, but the answer depends on the file now standing there, not on the name
    // alone.
    EXPECT_FALSE(store.issued(replaced.string()));
    store.remove(replaced.string());
    EXPECT_EQ(read_file(replaced), "another file");

    // The end of the store follows the same rule as remove: its own clip goes, the replacement
    // stays.
    store.shut_down(std::chrono::steady_clock::now());
    EXPECT_FALSE(fs::exists(left));
    EXPECT_EQ(read_file(replaced), "another file");
}

// The result of append is dropped, so "<written>" says that the slice was taken, not whether it
// completed the clip.
std::string append_error(ClipStore& store, const std::string& id, std::size_t offset,
                         std::string_view bytes) {
    try {
        store.append(id, offset, {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    } catch (const std::exception& e) {
        return e.what();
    }
    return "<written>";
}

// Gives nothing while bytes are still missing and the clip's path once the last one is in. A
// refusal is thrown on to the test.
std::optional<fs::path> append(ClipStore& store, const std::string& id, std::size_t offset,
                               std::string_view bytes) {
    return store.append(id, offset, {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

std::size_t files_in(const fs::path& dir) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

// A clip sent in slices is the same private file as a saved one once its last byte is in, whatever the
// order the slices came in.
TEST(ClipStore, SlicesInAnyOrderMakeOneIssuedClipOnceTheLastByteIsIn) {
    const ScratchFolder dir;
    ClipStore store([&] { return dir.path(); });
    // The length given here decides when the clip is whole: slices of 4, 4 and 2 bytes make 10.
    const std::string id = store.begin(10);
    EXPECT_EQ(append(store, id, 4, "4567"), std::nullopt);
    EXPECT_EQ(append(store, id, 0, "0123"), std::nullopt);
    // This must stop the test on failure, since the next line reads the first entry and an empty
    // folder has none.
    ASSERT_EQ(files_in(dir.path()), 1U);
    const fs::path sending = fs::directory_iterator(dir.path())->path();
    EXPECT_FALSE(store.issued(sending.string())) << "a clip still being sent cannot be transcribed";
    const std::optional<fs::path> path = append(store, id, 8, "89");
    ASSERT_TRUE(path.has_value());
    // The clip keeps the path it had while being sent, so finishing does not move it.
    EXPECT_EQ(*path, sending);
    EXPECT_EQ(read_file(*path), "0123456789");
    EXPECT_EQ(mode_of(*path), 0600U);
    EXPECT_TRUE(store.issued(path->string()));
    // A finished id is closed. This slice would otherwise replace byte 0, which the read below
    // rules out.
    EXPECT_EQ(append_error(store, id, 0, "x"),
              "Clip save failed: no clip '" + id +
                  "' is being saved (it failed, was finished, or waited too long for its next slice)");
    EXPECT_EQ(read_file(*path), "0123456789");
}

// Whatever goes wrong with a slice, the clip is dropped with its file and no longer held.
TEST(ClipStore, ASliceThatCannotBelongDropsTheClipAndItsFile) {
    struct Row {
        const char* what;
        std::size_t offset;
        std::string_view bytes;
        std::string text;
    };
    // Bytes 0 to 2 and byte 6 are already in. A slice of 3 at 8 ends at 11, past 10; an empty one
    // at 11 is outside too; 2 to 3 collides at byte 2, and 5 to 6 at byte 6.
    for (const Row& row : std::vector<Row>{
             {"past the end", 8, "abc",
              "Clip save failed: a slice of 3 bytes at byte 8 runs past the clip's 10 bytes"},
             {"far past the end", 11, "",
              "Clip save failed: a slice of 0 bytes at byte 11 runs past the clip's 10 bytes"},
             {"over a slice sent before", 2, "xy",
              "Clip save failed: a slice at byte 2 overlaps one sent before"},
             {"under a slice sent after", 5, "xy",
              "Clip save failed: a slice at byte 5 overlaps one sent before"},
         }) {
        SCOPED_TRACE(row.what);
        const ScratchFolder dir;
        ClipStore store([&] { return dir.path(); });
        const std::string id = store.begin(10);
        ASSERT_EQ(append(store, id, 0, "012"), std::nullopt);
        ASSERT_EQ(append(store, id, 6, "6"), std::nullopt);
        EXPECT_EQ(append_error(store, id, row.offset, row.bytes), row.text);
        EXPECT_TRUE(fs::is_empty(dir.path()));
        // Bytes 3 to 5 would fit the gap exactly, so this refusal shows that the whole clip is
        // gone, not just the bad slice.
        EXPECT_EQ(append_error(store, id, 3, "345"),
                  "Clip save failed: no clip '" + id +
                      "' is being saved (it failed, was finished, or waited too long for its next slice)");
        for (int i = 0; i < 4; ++i) EXPECT_EQ(save_error(store, kBytes), "<saved>") << "its room is free";
    }
}

TEST(ClipStore, AClipBeingSentIsHeldWholeFromItsStartAndGoesWhenDiscardedOrAtTheEnd) {
    const ScratchFolder dir;
    ClipStore store([&] { return dir.path(); });
    try {
        // The declared size alone is refused, before any byte is sent.
        store.begin(ClipStore::kMaxBytes + 1);
        ADD_FAILURE() << "two hours and a byte were taken";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Clip too large: 230400045 bytes (at most 230400044)");
    }
    EXPECT_TRUE(fs::is_empty(dir.path()));

    const std::string discarded = store.begin(4);
    std::vector<std::string> sending;
    // With the clip above, these fill all four places although no slice has arrived.
    for (int i = 0; i < 3; ++i) sending.push_back(store.begin(ClipStore::kMaxBytes));
    EXPECT_EQ(
        save_error(store, kBytes),
        "Too many clips waiting: at most 4 clips (1 GiB together) are held for transcription; try again "
        "once one is transcribed");
    ASSERT_EQ(append(store, discarded, 0, "RI"), std::nullopt);
    store.discard(discarded);
    // The three remaining clips have received nothing, so begin itself creates the file.
    EXPECT_EQ(files_in(dir.path()), 3U);
    // A result of 0 from rfind started at 0 means the message begins with this text.
    EXPECT_EQ(append_error(store, discarded, 2, "FF").rfind("Clip save failed: no clip", 0), 0U);
    // An unknown id is ignored; an exception here would fail the test.
    store.discard("clip-unknown");
    EXPECT_EQ(save_error(store, kBytes), "<saved>");

    // Three unfinished clips and one saved clip are held at this point, and both kinds are
    // deleted.
    store.shut_down(std::chrono::steady_clock::now());
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

}  // namespace
