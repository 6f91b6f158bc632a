// The exported file is replaced whole or not at all.
#include "commands/file_replace.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "scratch_folder.h"

namespace {

namespace fs = std::filesystem;
using versari::commands::replace_file_contents;
using versari::testing::read_bytes;
using versari::testing::ScratchFolder;
using versari::testing::write_bytes;

// lstat reports on a symlink itself rather than its target. The mask drops the file type bits and
// keeps the permissions with setuid, setgid and sticky.
mode_t mode_of(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0);
    return st.st_mode & 07777;
}

mode_t current_umask() {
    // The mask can be read through this call just by setting it, so a passing value goes in and
    // the old one is put back at once. It belongs to the whole process: a file created by another
    // thread in between would get 022.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

TEST(FileReplace, NewFileGetsTheBytesAndTheUsualMode) {
    ScratchFolder dir;
    const std::string bytes("line\r\nnul\0here \xC3\xA9\n", 20);
    replace_file_contents(dir / "new.txt", bytes);
    EXPECT_EQ(read_bytes(dir / "new.txt"), bytes);
    // With a umask of 022 this is 0644, what a plain file creation would give, not the tighter
    // 0600 typical of temporary files.
    EXPECT_EQ(mode_of(dir / "new.txt"), 0666 & ~current_umask());
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"new.txt"});
}

TEST(FileReplace, ExistingFileIsReplacedWholeAndKeepsItsMode) {
    ScratchFolder dir;
    // The old content is long and the new one empty, so any bytes left over from the old file
    // would show in the size.
    write_bytes(dir / "song.md", std::string(5000, 'x'));
    ::chmod((dir / "song.md").c_str(), 0640);
    replace_file_contents(dir / "song.md", "");
    EXPECT_EQ(fs::file_size(dir / "song.md"), 0U);
    EXPECT_EQ(mode_of(dir / "song.md"), 0640);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"song.md"});
}

TEST(FileReplace, SymlinkStaysAndItsTargetIsReplaced) {
    ScratchFolder dir;
    fs::create_directory(dir / "real");
    write_bytes(dir / "real" / "target.txt", "old");
    // A relative target is resolved from the folder holding the link, not from the working
    // directory. The second link points at the first, so the write has to follow two steps.
    fs::create_symlink("real/target.txt", dir / "link.txt");
    fs::create_symlink("link.txt", dir / "link2.txt");

    replace_file_contents(dir / "link2.txt", "new");

    EXPECT_TRUE(fs::is_symlink(dir / "link.txt"));
    EXPECT_TRUE(fs::is_symlink(dir / "link2.txt"));
    EXPECT_EQ(read_bytes(dir / "real" / "target.txt"), "new");
    EXPECT_EQ(versari::testing::read_bytes(dir / "link2.txt"), "new");
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"link.txt", "link2.txt", "real"}));
}

TEST(FileReplace, DanglingSymlinkCreatesItsTarget) {
    ScratchFolder dir;
    fs::create_symlink(dir / "made.txt", dir / "link.txt");
    replace_file_contents(dir / "link.txt", "made");
    EXPECT_TRUE(fs::is_symlink(dir / "link.txt"));
    EXPECT_EQ(read_bytes(dir / "made.txt"), "made");
}

TEST(FileReplace, FailuresNameTheReasonAndLeaveNothing) {
    ScratchFolder dir;
    fs::create_directory(dir / "folder");
    // The link points at itself, so resolving it can never end and must be reported.
    fs::create_symlink("loop", dir / "loop");
    struct Case {
        fs::path target;
        std::errc expected;
    };
    const std::vector<Case> cases = {
        {dir / "gone" / "file.txt", std::errc::no_such_file_or_directory},
        {dir / "folder", std::errc::is_a_directory},
        {dir / "loop", std::errc::too_many_symbolic_link_levels},
    };
    for (const Case& c : cases) {
        try {
            replace_file_contents(c.target, "text");
            ADD_FAILURE() << c.target << " was written";
        } catch (const std::system_error& e) {
            // Two error codes are equal only if their categories match too. make_error_code gives
            // the generic category, so the same number thrown under the system category would fail
            // here.
            EXPECT_EQ(e.code(), std::make_error_code(c.expected)) << c.target << ": " << e.what();
        }
    }
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"folder", "loop"}));
    EXPECT_TRUE(fs::is_empty(dir / "folder"));
}

TEST(FileReplace, PipeIsWrittenInPlaceNotReplaced) {
    ScratchFolder dir;
    const fs::path fifo = dir / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The reader has to be open first, since opening a pipe for writing normally waits for one.
    // O_NONBLOCK lets this open return although there is no writer yet.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    replace_file_contents(fifo, "through");
    // The zeroed buffer is longer than the 7 bytes expected, so the text stays terminated for the
    // comparison below.
    char buffer[16] = {};
    EXPECT_EQ(::read(reader, buffer, sizeof buffer), 7);
    ::close(reader);
    EXPECT_EQ(std::string(buffer), "through");
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"pipe"});
}

// A write that fails halfway (here: the file-size limit, as a full disk would) must not cost the old file.
TEST(FileReplace, WriteFailingMidwayKeepsTheOldFileAndLeavesNoTemporary) {
    ScratchFolder dir;
    const std::string old_bytes = "the only copy of my lyrics\n";
    write_bytes(dir / "lyrics.txt", old_bytes);

    // The limit and the ignored signal apply to a whole process, so a child takes them and the
    // test process stays as it was.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // The 64 KiB text passes the 4096-byte limit partway through. With SIGXFSZ ignored, the
        // write then fails with an error instead of the signal ending the child.
        const rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        try {
            replace_file_contents(dir / "lyrics.txt", std::string(64 * 1024, 'n'));
        } catch (const std::system_error& e) {
            ::_exit(e.code() == std::errc::file_too_large ? 0 : 2);
        }
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the write succeeded, 2: another error";
    EXPECT_EQ(read_bytes(dir / "lyrics.txt"), old_bytes);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"lyrics.txt"});
}

}  // namespace
