// The desktop file commands through the router, with a scripted chooser and a recording opener.
#include "commands/desktop_files.h"

#include <stdlib.h>

#include <chrono>
#include <future>
#include <mutex>

#include <gtest/gtest.h>

#include "main/router.h"
#include "scratch_folder.h"
#include "scripted_dialogs.h"
#include "versari/fw/error.h"
#include "versari/fw/host.h"
#include "versari/fw/plugins/opener.h"

namespace {

namespace fs = std::filesystem;
namespace fw = versari::fw;
using namespace versari::commands;
using namespace std::chrono_literals;
using fw::testing::ScriptedDialogs;
using versari::testing::read_bytes;
using versari::testing::ScratchFolder;
using versari::testing::write_bytes;

// Records folders instead of opening them, and can be told to fail. The failure is thrown before
// the path is stored, so a failed call leaves opened() as it was.
class RecordingOpener final : public fw::opener::Opener {
  public:
    void open_url(const std::string&) override {}
    void open_path(const fs::path& path) override {
        std::lock_guard lock(mutex_);
        if (fail_) throw fw::Error("no handler for folders");
        opened_.push_back(path);
    }
    void reveal(const fs::path&) override {}
    // Call this while no command is running, because the flag is set without taking the lock.
    void fail() { fail_ = true; }
    std::vector<fs::path> opened() const {
        std::lock_guard lock(mutex_);
        return opened_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<fs::path> opened_;
    bool fail_ = false;
};

// How a command ended: with ok true the value is its result, with ok false it is the error text
// that the page would get. The defaulted comparison covers both members, so one EXPECT_EQ checks
// them together.
struct Answer {
    bool ok;
    fw::Json value;
    bool operator==(const Answer&) const = default;
};

// Lets GoogleTest print an answer in readable form when a comparison fails.
std::ostream& operator<<(std::ostream& os, const Answer& a) {
    return os << (a.ok ? "resolve " : "reject ") << a.value.dump();
}

// Restores an environment variable at the end of a test.
class EnvVar {
  public:
    // Only remembers the current value. A variable that is not set leaves old_ empty, which
    // differs from one set to an empty string: the destructor removes the first and restores the
    // second.
    explicit EnvVar(const char* name) : name_(name) {
        if (const char* v = ::getenv(name)) old_ = v;
    }
    ~EnvVar() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    void set(const std::string& value) const { ::setenv(name_, value.c_str(), 1); }
    void unset() const { ::unsetenv(name_); }

  private:
    // Not copied, so the name must outlive this object; string literals do.
    const char* name_;
    std::optional<std::string> old_;
};

// Sends commands through the real router on a host without a window. The choosers are scripted and
// the opener records, so a test decides what the "user" answers and can inspect what was asked.
class DesktopFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        state_home_.set((dir_ / "state").string());
        fw::HostBuilder builder;
        builder.plugin(fw::dialog::plugin(dialogs_))
            .plugin(fw::opener::plugin({.opener = opener_}))
            .invoke_handler(versari::host::invoke_handler);
        fw::AppConfig config;
        config.identifier = "com.versari.desktop";
        host_ = builder.build_headless(std::move(config));
    }

    // Dispatches a command without waiting and gives a future for its answer, which is how a test
    // can have two calls pending at once.
    std::future<Answer> invoke(const std::string& command, fw::Json args = fw::Json::object()) {
        // std::promise cannot be copied, so it is shared: the resolver's callback stays copyable
        // and keeps the promise alive after this function has returned. It can be set once only; a
        // second answer to the same call would throw.
        auto promise = std::make_shared<std::promise<Answer>>();
        auto future = promise->get_future();
        fw::Invocation inv;
        inv.command = command;
        inv.payload = std::move(args);
        // The call is presented as coming from the app's own page in the main window.
        inv.caller = {"main", "main", "versari://localhost/index.html", true};
        inv.resolver = fw::Resolver(command, [promise](bool ok, fw::Json v) { promise->set_value({ok, v}); });
        host_->dispatch(std::move(inv));
        return future;
    }

    Answer call(const std::string& command, fw::Json args = fw::Json::object()) {
        auto future = invoke(command, std::move(args));
        // A command that never answers turns into a failed comparison after 30 seconds and does
        // not hang the test run.
        if (future.wait_for(30s) != std::future_status::ready) return {false, "<no answer>"};
        return future.get();
    }

    ScratchFolder dir_;
    // Members are destroyed in reverse order, so the host goes first and the environment is
    // restored only after it has gone.
    EnvVar state_home_{"XDG_STATE_HOME"};
    EnvVar home_{"HOME"};
    std::shared_ptr<ScriptedDialogs> dialogs_ = std::make_shared<ScriptedDialogs>();
    std::shared_ptr<RecordingOpener> opener_ = std::make_shared<RecordingOpener>();
    std::unique_ptr<fw::Host> host_;
};

// The two keys set for each export here; the tests add the optional ones to the result.
fw::Json export_args(const std::string& name, const std::string& contents) {
    return {{"suggestedName", name}, {"contents", contents}};
}

TEST(ProposedFileName, KeepsOnlyALastComponentWithoutControls) {
    // The length 3 keeps the NUL inside the string, which would otherwise end at it. C2 85 is the
    // two-byte UTF-8 form of the control U+0085, and both bytes must go. "songs/" has an empty
    // last component, and "\x01\x7F" is empty only after its controls are removed; both end as
    // "untitled". A backslash is an ordinary character in a Linux file name and stays.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"versari-settings.json", "versari-settings.json"},
        {"../../.bashrc", ".bashrc"},
        {"/etc/passwd", "passwd"},
        {std::string("a\0b", 3), "ab"},
        {"tab\there\n.txt", "tabhere.txt"},
        {"c1\xC2\x85name", "c1name"},
        {"Ballade für Zoë – 2.md", "Ballade für Zoë – 2.md"},
        {"back\\slash.txt", "back\\slash.txt"},
        {"", "untitled"},
        {".", "untitled"},
        {"..", "untitled"},
        {"songs/", "untitled"},
        {"\x01\x7F", "untitled"},
    };
    for (const auto& [suggested, proposed] : cases) {
        EXPECT_EQ(proposed_file_name(suggested), proposed) << "for " << suggested;
    }
}

TEST_F(DesktopFiles, ExportTextFile) {
    const fs::path existing = dir_ / "existing.json";
    const fs::path url_target = dir_ / "never.txt";
    // Over 1000 bytes long, while its replacement is just "{}", so anything left over from the old
    // contents would show up.
    write_bytes(existing, "{\"old\": true, \"long\": \"" + std::string(1000, 'o') + "\"}");
    // The explicit length carries the NUL along: "ab", CR, LF, "cd" and NUL are 7 bytes, then
    // characters of 2, 3 and 4 bytes make 16.
    const std::string crlf_and_more("ab\r\ncd\0\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB5", 16);

    // One export: the request, the scripted user's answer and what should come of it. When the
    // call is expected to write, `file` must hold `file_bytes`; otherwise a non-empty `file` must
    // not exist. An empty `filter` means that the chooser must get none.
    struct Case {
        std::string what;
        fw::Json args;
        ScriptedDialogs::Step step;
        Answer answer;
        fs::path file;           // checked when not empty
        std::string file_bytes;  // expected contents of `file`
        std::optional<fw::dialog::FileFilter> filter;
        std::string proposed;
    };
    fw::Json skins = export_args("dark.skn", "skin");
    skins["filterName"] = "Skins";
    skins["filterExtensions"] = {"skn"};
    fw::Json only_name = export_args("a.txt", "x");
    only_name["filterName"] = "Text";
    fw::Json empty_list = only_name;
    empty_list["filterExtensions"] = fw::Json::array();
    fw::Json only_list = export_args("a.txt", "x");
    only_list["filterExtensions"] = {"txt"};
    // An explicit null counts like a missing name, so the extensions alone give no filter.
    only_list["filterName"] = nullptr;
    fw::Json with_path = export_args("named.txt", "n");
    with_path["answerPath"] = true;
    fw::Json path_off = export_args("off.txt", "o");
    path_off["answerPath"] = false;
    fw::Json bytes_name = export_args("b.txt", "b");
    bytes_name["answerPath"] = true;
    // The byte FF never occurs in UTF-8, so this path cannot be sent back as JSON text. Although
    // answerPath is set, the expected answer is then plain true, and the file is still written
    // under that name.
    const std::string not_text = "b\xFF.txt";
    fw::Json bad_flag = export_args("a.txt", "x");
    bad_flag["answerPath"] = "yes";

    std::vector<Case> cases;
    // Takes the proposed name before the file, unlike the order of the fields in Case, so that
    // rows which write nothing can leave out the last three arguments.
    const auto row = [&](std::string what, fw::Json args, ScriptedDialogs::Step step, Answer answer,
                         std::string proposed, fs::path file = {}, std::string bytes = {},
                         std::optional<fw::dialog::FileFilter> filter = std::nullopt) {
        cases.push_back(Case{std::move(what), std::move(args), std::move(step), std::move(answer),
                             std::move(file), std::move(bytes), std::move(filter), std::move(proposed)});
    };
    // Both outcomes resolve; only the value tells a written file from a cancelled chooser.
    const Answer written{true, true};
    const Answer cancelled{true, false};
    row("cancel", export_args("a.txt", "x"), ScriptedDialogs::cancel(), cancelled, "a.txt");
    // The chosen path alone decides where the text goes. The suggested "../up/song.txt" only
    // supplies the proposed name "song.txt".
    row("new file", export_args("../up/song.txt", "la la"), ScriptedDialogs::choose(dir_ / "song.txt"),
        written, "song.txt", dir_ / "song.txt", "la la");
    row("existing file replaced", export_args("existing.json", "{}"), ScriptedDialogs::choose(existing),
        written, "existing.json", existing, "{}");
    row("empty contents", export_args("empty.txt", ""), ScriptedDialogs::choose(dir_ / "empty.txt"), written,
        "empty.txt", dir_ / "empty.txt", "");
    row("bytes unchanged", export_args("raw.txt", crlf_and_more), ScriptedDialogs::choose(dir_ / "raw.txt"),
        written, "raw.txt", dir_ / "raw.txt", crlf_and_more);
    row("filter", skins, ScriptedDialogs::choose(dir_ / "dark.skn"), written, "dark.skn", dir_ / "dark.skn",
        "skin", fw::dialog::FileFilter{"Skins", {"skn"}});
    row("name without extensions", only_name, ScriptedDialogs::cancel(), cancelled, "a.txt");
    row("empty extension list", empty_list, ScriptedDialogs::cancel(), cancelled, "a.txt");
    row("extensions without name", only_list, ScriptedDialogs::cancel(), cancelled, "a.txt");
    // The chooser goes away without answering, and the call must still end, with an error.
    row("dropped answer", export_args("a.txt", "x"), ScriptedDialogs::drop(),
        {false, "Save dialog failed: channel closed"}, "a.txt");
    row("not a local file", export_args("never.txt", "x"),
        ScriptedDialogs::choose_url("sftp://host/never.txt"),
        {false, "Invalid save path: URL is not a valid path"}, "never.txt", url_target);
    // The missing parent folder is not created; the system's error text is passed on.
    row("folder gone", export_args("a.txt", "x"), ScriptedDialogs::choose(dir_ / "gone" / "a.txt"),
        {false, "Cannot write file: No such file or directory"}, "a.txt");
    row("written path asked for", with_path, ScriptedDialogs::choose(dir_ / "named.txt"),
        {true, (dir_ / "named.txt").string()}, "named.txt", dir_ / "named.txt", "n");
    row("path cancelled", with_path, ScriptedDialogs::cancel(), cancelled, "named.txt");
    row("path not asked for", path_off, ScriptedDialogs::choose(dir_ / "off.txt"), written, "off.txt",
        dir_ / "off.txt", "o");
    row("path not text", bytes_name, ScriptedDialogs::choose(dir_ / not_text), written, "b.txt",
        dir_ / not_text, "b");
    for (const Case& c : cases) {
        // The scripted dialogs keep the requests of earlier rows too, so the count is compared
        // with the one from before this call.
        const std::size_t before = dialogs_->requests().size();
        // The step has to be in place before the call, since the chooser takes its answer from it.
        dialogs_->script(c.step);
        EXPECT_EQ(call("export_text_file", c.args), c.answer) << c.what;
        const auto requests = dialogs_->requests();
        // Exactly one chooser per call. A failure has to stop here, because the checks below take
        // the last request to be this row's.
        ASSERT_EQ(requests.size(), before + 1) << c.what;
        const auto& request = requests.back();
        EXPECT_EQ(request.kind, "save");
        EXPECT_EQ(request.save.suggested_name, c.proposed) << c.what;
        EXPECT_EQ(request.save.title, "") << c.what;
        EXPECT_EQ(request.save.filter.has_value(), c.filter.has_value()) << c.what;
        // The check above does not stop the test when only one side has a filter, so both are
        // tested before they are read.
        if (c.filter && request.save.filter) {
            EXPECT_EQ(request.save.filter->name, c.filter->name);
            EXPECT_EQ(request.save.filter->extensions, c.filter->extensions);
        }
        // True or a path means that a file was written. False, for a cancelled chooser, and the
        // errors lead to the other branch.
        if (c.answer.ok && (c.answer.value == true || c.answer.value.is_string())) {
            EXPECT_EQ(read_bytes(c.file), c.file_bytes) << c.what;
        } else if (!c.file.empty()) {
            EXPECT_FALSE(fs::exists(c.file)) << c.what;
        }
    }
    // Nothing but the written files: no temporary file, nothing for the cancelled calls.
    EXPECT_EQ(dir_.entries(), (std::vector<std::string>{not_text, "dark.skn", "empty.txt", "existing.json",
                                                        "named.txt", "off.txt", "raw.txt", "song.txt"}));
    // Kept out of the table, whose loop expects one chooser for each call: a bad flag must be
    // refused before a chooser opens.
    const std::size_t before = dialogs_->requests().size();
    EXPECT_EQ(call("export_text_file", bad_flag),
              (Answer{false,
                      "invalid args `answerPath` for command `export_text_file`: invalid type: string "
                      "\"yes\", expected a boolean"}));
    EXPECT_EQ(dialogs_->requests().size(), before);
}

TEST_F(DesktopFiles, ChoosersStartInTheLastFolderElseDocumentsElseHome) {
    const fs::path last = dir_ / "last";
    const fs::path documents = dir_ / "Documents";
    fs::create_directories(last);
    fs::create_directories(documents);
    const std::string docs = documents.string();
    const std::string home = dir_.path().string();
    // Never created, so it stands for a Documents setting that points to a missing folder.
    const std::string gone = (dir_ / "gone").string();
    struct Case {
        std::string what;
        fs::path last;
        const char* documents;
        const char* home;
        fs::path expected;
    };
    // The candidates are tried in the order last, documents, home, and a folder that is missing is
    // passed over. A null or empty documents value counts as not set, and with nothing usable the
    // result is an empty path. The pointers stay valid because the strings they come from live
    // until the end of the test.
    const std::vector<Case> cases = {
        {"last folder", last, docs.c_str(), home.c_str(), last},
        {"last folder gone", dir_ / "gone", docs.c_str(), home.c_str(), documents},
        {"no last folder", {}, docs.c_str(), home.c_str(), documents},
        {"documents unset", {}, nullptr, home.c_str(), dir_.path()},
        {"documents empty", {}, "", home.c_str(), dir_.path()},
        {"documents gone", {}, gone.c_str(), home.c_str(), dir_.path()},
        {"nothing", {}, nullptr, nullptr, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fw::dialog::start_folder(c.last, c.documents, c.home), c.expected) << c.what;
    }
}

TEST_F(DesktopFiles, ExportWithBadArgumentsOpensNoDialog) {
    EXPECT_EQ(
        call("export_text_file", {{"suggestedName", "a.txt"}}),
        (Answer{false,
                "invalid args `contents` for command `export_text_file`: command export_text_file missing "
                "required key contents"}));
    // The arguments are read before the chooser is requested, so a missing key never bothers the
    // user.
    EXPECT_TRUE(dialogs_->requests().empty());
}

TEST_F(DesktopFiles, PickFolder) {
    struct Case {
        std::string what;
        ScriptedDialogs::Step step;
        Answer answer;
    };
    // A folder name that is not UTF-8 is an error here, where an export falls back to true: the
    // path is the whole point of this answer and cannot be sent as JSON text.
    const std::vector<Case> cases = {
        {"cancel", ScriptedDialogs::cancel(), {true, nullptr}},
        {"absolute path", ScriptedDialogs::choose("/home/zoë/Lieder"), {true, "/home/zoë/Lieder"}},
        {"not UTF-8",
         ScriptedDialogs::choose("/home/z\xFF"),
         {false, "Invalid folder path: the folder's name is not valid UTF-8"}},
        {"not a local folder",
         ScriptedDialogs::choose_url("smb://nas/share"),
         {false, "Invalid folder path: URL is not a valid path"}},
        {"dropped answer", ScriptedDialogs::drop(), {false, "Folder dialog failed: channel closed"}},
    };
    for (const Case& c : cases) {
        dialogs_->script(c.step);
        // The extra key has no effect on the answer.
        EXPECT_EQ(call("pick_folder", {{"ignored", 1}}), c.answer) << c.what;
        EXPECT_EQ(dialogs_->requests().back().kind, "folder");
        EXPECT_EQ(dialogs_->requests().back().save.title, "");
    }
}

TEST_F(DesktopFiles, OverlappingFolderPicksEachGetTheirAnswerOneChooserAtATime) {
    // From here on a chooser request stays open until answer_held() is called, so the test can
    // look at the state in between.
    dialogs_->hold();
    std::future<Answer> calls[] = {invoke("pick_folder"), invoke("pick_folder")};
    // Waits up to about three seconds for the first request, as the commands run on other threads.
    for (int i = 0; i < 3000 && dialogs_->requests().empty(); ++i) std::this_thread::sleep_for(1ms);
    ASSERT_EQ(dialogs_->waiting(), 1U);
    // The other call's chooser waits for this one's answer.
    EXPECT_EQ(calls[0].wait_for(200ms), std::future_status::timeout);
    EXPECT_EQ(dialogs_->requests().size(), 1U) << "two choosers open at once";
    // The answer is scripted first and then released; the chooser being held takes "/a".
    dialogs_->script(ScriptedDialogs::choose("/a"));
    dialogs_->answer_held();
    // Both calls run at once, so either may have reached the chooser first: the one answered had it.
    int answered = -1;
    // Polls both futures without blocking, up to about 30 seconds, since waiting on one of them
    // could mean waiting on the call that is still held back.
    for (int i = 0; i < 30000 && answered < 0; ++i) {
        for (int k = 0; k < 2 && answered < 0; ++k)
            if (calls[k].wait_for(0s) == std::future_status::ready) answered = k;
        if (answered < 0) std::this_thread::sleep_for(1ms);
    }
    // Must stop the test on failure, because -1 is no valid index for the lines below.
    ASSERT_GE(answered, 0) << "no call got the chooser's answer";
    EXPECT_EQ(calls[answered].get().value, "/a");
    // The index of the call still pending: 1 if call 0 was answered, 0 if it was call 1.
    std::future<Answer>& other = calls[1 - answered];
    // The second chooser is requested only after the first was answered, so it needs a wait of its
    // own before it can be given "/b".
    for (int i = 0; i < 30000 && dialogs_->waiting() < 1; ++i) std::this_thread::sleep_for(1ms);
    ASSERT_EQ(dialogs_->waiting(), 1U);
    dialogs_->script(ScriptedDialogs::choose("/b"));
    dialogs_->answer_held();
    ASSERT_EQ(other.wait_for(30s), std::future_status::ready);
    EXPECT_EQ(other.get().value, "/b");
}

TEST_F(DesktopFiles, OpenLogFolderCreatesItAndHandsItToTheOpener) {
    // The state folder set in SetUp, then the app's identifier, then "logs". None of it exists
    // before the call.
    const fs::path logs = dir_ / "state" / "com.versari.desktop" / "logs";
    EXPECT_EQ(call("open_log_folder"), (Answer{true, nullptr}));
    EXPECT_TRUE(fs::is_directory(logs));
    EXPECT_EQ(opener_->opened(), std::vector<fs::path>{logs});
    EXPECT_EQ(call("open_log_folder"), (Answer{true, nullptr})) << "an existing folder is fine";
}

TEST_F(DesktopFiles, OpenLogFolderGivesTheOpenerTheRawName) {
    // Replaces the value from SetUp after the host was built, so this works only because the
    // folder is worked out when the command runs.
    state_home_.set((dir_ / "st\xFFte").string());
    EXPECT_EQ(call("open_log_folder"), (Answer{true, nullptr}));
    // The byte FF arrives unchanged. Unlike a picked folder, this path goes straight to the opener
    // and is not part of the answer, so it need not be valid UTF-8.
    EXPECT_EQ(opener_->opened(), std::vector<fs::path>{dir_ / "st\xFFte" / "com.versari.desktop" / "logs"});
}

TEST_F(DesktopFiles, OpenLogFolderNamesTheFailingStep) {
    // Both variables have to go, as the state folder can be derived from HOME when XDG_STATE_HOME
    // is not set.
    state_home_.unset();
    home_.unset();
    EXPECT_EQ(call("open_log_folder"), (Answer{false, "Cannot find the log folder: unknown path"}));

    state_home_.set((dir_ / "state").string());
    // A plain file now sits where the folder "state" is needed, so the folders below it cannot be
    // created.
    write_bytes(dir_ / "state", "a file where a folder should be");
    EXPECT_EQ(call("open_log_folder"), (Answer{false, "Cannot create the log folder: Not a directory"}));

    // Takes the obstacle away, so that the folder can be created and the failure moves on to the
    // last step, the opener.
    fs::remove(dir_ / "state");
    opener_->fail();
    EXPECT_EQ(call("open_log_folder"), (Answer{false, "Cannot open the log folder: no handler for folders"}));
    EXPECT_TRUE(opener_->opened().empty());
}

}  // namespace
