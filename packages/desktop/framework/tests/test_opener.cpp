// Revealing an item through the desktop's file manager: a session bus of the test's own, a small file manager
// that answers freedesktop's FileManager1 call, and GIO's default handlers read from the test's own folders.

#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "page_script.h"
#include "versari/fw/host.h"
#include "versari/fw/plugins/opener.h"

namespace fw = versari::fw;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// serve() parses this and registers interfaces[0], so the interface on_call handles must stay the
// first one. GDBus checks incoming calls against these argument types before on_call runs, and
// they must agree with the "(as&s)" format that on_call unpacks.
constexpr const char* kFileManagerXml = R"(<node>
  <interface name="org.freedesktop.FileManager1">
    <method name="ShowItems">
      <arg type="as" name="URIs" direction="in"/>
      <arg type="s" name="StartupId" direction="in"/>
    </method>
  </interface>
</node>)";

// Gives back one reference rather than destroying the object, so an object that GIO also holds
// lives on after its GPtr is gone.
struct Unref {
    void operator()(gpointer object) const {
        if (object != nullptr) g_object_unref(object);
    }
};
template <class T>
using GPtr = std::unique_ptr<T, Unref>;

// A GError is a plain GLib structure and not a GObject, so it needs its own deleter beside Unref.
struct ErrorFree {
    void operator()(GError* error) const {
        if (error != nullptr) g_error_free(error);
    }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

// The process's session bus: one dbus-daemon for the whole test program (GIO keeps its first connection).
class SessionBus {
  public:
    // Returns only once the daemon has printed its address, so the bus can be reached from then
    // on. The environment has to be set before GIO first looks for a session bus or a default
    // handler in this process. A failure to start is thrown, and SetUpTestSuite turns it into
    // skipped tests.
    explicit SessionBus(const fs::path& folder) {
        GError* raw = nullptr;
        // With --nofork the child is the bus itself, so the handle kept here is enough to stop it
        // later. The address goes to descriptor 1, which is the pipe read below.
        daemon_.reset(g_subprocess_new(
            static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_SILENCE),
            &raw, "dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1", nullptr));
        ErrorPtr error(raw);
        if (!daemon_) throw std::runtime_error(std::string("dbus-daemon: ") + error->message);
        GPtr<GDataInputStream> out(g_data_input_stream_new(g_subprocess_get_stdout_pipe(daemon_.get())));
        // The read blocks until the daemon writes a line. At end of file the result is null with
        // no error set, so the check below looks at the line and not at the error.
        gchar* line = g_data_input_stream_read_line(out.get(), nullptr, nullptr, &raw);
        error.reset(raw);
        if (line == nullptr) throw std::runtime_error("dbus-daemon printed no address");
        address_ = line;
        g_free(line);
        setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
        // GIO's default handlers come from these folders only.
        setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
        // Nothing creates the "none" folder, so the applications and defaults installed on the
        // machine stay out of the lookup.
        setenv("XDG_DATA_DIRS", (folder / "none").c_str(), 1);
        setenv("XDG_CONFIG_DIRS", (folder / "none").c_str(), 1);
    }
    // Waiting after the forced exit reaps the child, so the daemon has ended before the suite's
    // folder is removed.
    ~SessionBus() {
        if (daemon_) {
            g_subprocess_force_exit(daemon_.get());
            g_subprocess_wait(daemon_.get(), nullptr, nullptr);
        }
    }
    const std::string& address() const { return address_; }

  private:
    GPtr<GSubprocess> daemon_;
    std::string address_;
};

// A file manager on the bus that records what it was asked to show.
class FakeFileManager {
  public:
    // Blocks until serve() has either taken the name on the bus or given up, so serving() has its
    // final answer as soon as the object exists. The thread starts in the body, not in the
    // initialiser list, because thread_ is declared before the mutex, the condition and the state
    // that serve() uses.
    explicit FakeFileManager(std::string address) : address_(std::move(address)) {
        thread_ = std::thread([this] { serve(); });
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return state_ != State::Starting; });
    }
    ~FakeFileManager() {
        {
            // serve() clears loop_ under this same lock before it releases the loop, so the
            // pointer is either null or still valid here. The lock has to be dropped before
            // join(), because serve() needs it once more on its way out.
            std::lock_guard lock(mutex_);
            if (loop_ != nullptr) g_main_loop_quit(loop_);
        }
        thread_.join();
    }
    bool serving() {
        std::lock_guard lock(mutex_);
        return state_ == State::Serving;
    }
    // Hands out a copy, because on_call may append on the service thread while the test compares.
    std::vector<std::vector<std::string>> calls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }

  private:
    enum class State { Starting, Serving, Failed };

    // Runs on the service thread. The call is recorded before the reply is sent, so a caller that
    // has its answer also finds its entry in calls().
    static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                        GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
        auto* self = static_cast<FakeFileManager*>(data);
        if (std::string_view(method) == "ShowItems") {
            GVariantIter* uris = nullptr;
            const gchar* startup = nullptr;
            // The "as" part yields an iterator that must be freed here, while "&s" only borrows
            // text from the parameters. The strings are therefore copied into the record.
            g_variant_get(parameters, "(as&s)", &uris, &startup);
            std::vector<std::string> call;
            const gchar* uri = nullptr;
            while (g_variant_iter_next(uris, "&s", &uri)) call.emplace_back(uri);
            g_variant_iter_free(uris);
            // The startup id goes last, behind a prefix that sets it apart from the addresses.
            // Showing one item with an empty id is recorded as its URI followed by "startup:".
            call.emplace_back(std::string("startup:") + startup);
            std::lock_guard lock(self->mutex_);
            self->calls_.push_back(std::move(call));
        }
        // A null value stands for an empty reply, which fits a method declared without output
        // arguments.
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }

    // The body of the service thread: connect, register the object, take the name, publish the
    // outcome, run the loop, then undo it all. Each step depends on the one before, and a failed
    // step falls through to the same clean-up.
    void serve() {
        GMainContext* context = g_main_context_new();
        // GDBus delivers calls to the context that is the thread's default at the time of
        // registration. Without this push they would go to the global context, which this thread
        // does not run.
        g_main_context_push_thread_default(context);
        GError* raw = nullptr;
        // A connection of its own instead of GIO's shared one, so the file manager is a separate
        // peer on the bus and closing it leaves the connection of the code under test alone.
        GPtr<GDBusConnection> bus(g_dbus_connection_new_for_address_sync(
            address_.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &raw));
        ErrorPtr error(raw);
        GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kFileManagerXml, nullptr);
        static const GDBusInterfaceVTable vtable = {on_call, nullptr, nullptr, {}};
        guint object =
            bus ? g_dbus_connection_register_object(bus.get(), "/org/freedesktop/FileManager1",
                                                    info->interfaces[0], &vtable, this, nullptr, nullptr)
                : 0;
        // The name is asked for only after the object is registered, so a caller that finds the
        // name also finds something to answer it.
        GVariant* owned =
            object == 0
                ? nullptr
                : g_dbus_connection_call_sync(
                      bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                      "RequestName", g_variant_new("(su)", "org.freedesktop.FileManager1", 4u),
                      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
        // Stays 0 when the connection, the registration or the request fails, so the single
        // comparison with 1 covers all of these.
        guint32 result = 0;
        if (owned != nullptr) {
            g_variant_get(owned, "(u)", &result);
            g_variant_unref(owned);
        }
        GMainLoop* loop = g_main_loop_new(context, FALSE);
        {
            // The loop and the state are published together: once the constructor sees a state
            // other than Starting, loop_ is set as well, unless serve() has already finished with
            // it.
            std::lock_guard lock(mutex_);
            state_ = result == 1 ? State::Serving : State::Failed;
            loop_ = loop;
        }
        changed_.notify_all();
        if (result == 1) g_main_loop_run(loop);
        {
            std::lock_guard lock(mutex_);
            // Cleared before the loop is released, so the destructor cannot quit a loop that is
            // gone.
            loop_ = nullptr;
        }
        g_main_loop_unref(loop);
        if (object != 0) g_dbus_connection_unregister_object(bus.get(), object);
        if (bus) g_dbus_connection_close_sync(bus.get(), nullptr, nullptr);
        // Dropped by hand, because at the end of the function it would outlive the context it was
        // used with.
        bus.reset();
        g_dbus_node_info_unref(info);
        g_main_context_pop_thread_default(context);
        g_main_context_unref(context);
    }

    std::string address_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    State state_ = State::Starting;
    GMainLoop* loop_ = nullptr;
    std::vector<std::vector<std::string>> calls_;
};

// Lets every command and scope through, so a refusal seen in these tests does not come from the
// permission check.
class GrantAll final : public fw::PermissionCheck {
  public:
    bool allowed(std::string_view, const fw::Caller&) const override { return true; }
    bool in_scope(std::string_view, std::string_view) const override { return true; }
};

// What a command's resolver was given: the result when ok is true, the error text when it is
// false.
struct Answer {
    bool ok = false;
    fw::Json value;
};

// g_filename_to_uri takes absolute paths only. A relative one gives null, which becomes an empty
// string here.
std::string file_uri(const fs::path& path) {
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    std::string out = uri != nullptr ? uri : "";
    g_free(uri);
    return out;
}

class Reveal : public ::testing::Test {
  protected:
    // One bus and one set of folders for the whole program: GIO reads both once.
    struct Suite {
        // The process id keeps two runs at the same time out of each other's folders.
        fs::path folder = fs::temp_directory_path() / ("fw-opener-" + std::to_string(::getpid()));
        std::unique_ptr<SessionBus> bus;
        std::string failure;
    };

    // The folders and handler files are written before the bus is made, since its constructor
    // points GIO at them. A bus that cannot start is remembered as text rather than thrown, and
    // SetUp() then skips the tests with that reason.
    static void SetUpTestSuite() {
        suite_ = std::make_unique<Suite>();
        const fs::path& folder = suite_->folder;
        fs::create_directories(folder / "data/applications");
        fs::create_directories(folder / "config");
        fs::create_directories(folder / "items/Songs");
        std::ofstream(folder / "items/song.txt") << "la";
        // The default application of folders and of text records what it was given.
        const fs::path recorder = folder / "record";
        // Appends its first argument as one line to "opened", so opening the folder Songs leaves
        // one line with that folder's path, which opened() reads back.
        std::ofstream(recorder) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << (folder / "opened").string()
                                << "'\n";
        ::chmod(recorder.c_str(), 0755);
        std::ofstream(folder / "data/applications/recorder.desktop")
            << "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" << recorder.string()
            << " %u\nMimeType=inode/directory;text/plain;\n";
        std::ofstream(folder / "config/mimeapps.list")
            << "[Default Applications]\ninode/directory=recorder.desktop\ntext/plain=recorder.desktop\n";
        try {
            suite_->bus = std::make_unique<SessionBus>(folder);
        } catch (const std::exception& e) {
            suite_->failure = e.what();
        }
    }
    static void TearDownTestSuite() {
        suite_->bus.reset();
        fs::remove_all(suite_->folder);
        suite_.reset();
    }

    void SetUp() override {
        if (!suite_->bus) GTEST_SKIP() << "no session bus for the test: " << suite_->failure;
        fw::AppConfig config;
        config.identifier = "com.versari.test";
        config.permissions = std::make_shared<GrantAll>();
        fw::HostBuilder builder;
        builder.plugin(fw::opener::plugin({}));
        host_ = builder.build_headless(std::move(config));
    }

    Answer reveal(const fs::path& path) {
        return call("plugin:opener|reveal_item_in_dir", fw::Json{{"path", path.string()}});
    }
    // Sends a command as the page in the window "main" would and blocks until it is answered. The
    // promise lives on this stack and is captured by reference, which holds because get() does not
    // return before the resolver has run.
    Answer call(const std::string& command, fw::Json args) {
        std::promise<Answer> answer;
        fw::Invocation inv;
        inv.command = command;
        inv.payload = std::move(args);
        inv.resolver = fw::Resolver(inv.command, [&](bool ok, fw::Json value) {
            answer.set_value({ok, value});
        });
        inv.caller = {"main", "main", "versari://localhost/index.html", true};
        host_->dispatch(std::move(inv));
        return answer.get_future().get();
    }

    // Before the recorder has run there is no file, and the failed open reads as an empty list.
    static std::vector<std::string> opened() {
        std::vector<std::string> lines;
        std::ifstream in(suite_->folder / "opened");
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    static inline std::unique_ptr<Suite> suite_;
    std::unique_ptr<fw::Host> host_;
};

}  // namespace

// The file manager lives only as long as this test. Closing its connection makes the bus release
// the name, so the other tests find nobody to answer.
TEST_F(Reveal, TheFileManagerShowsTheItem) {
    FakeFileManager files(suite_->bus->address());
    ASSERT_TRUE(files.serving());
    const fs::path song = suite_->folder / "items/song.txt";
    const fs::path songs = suite_->folder / "items/Songs";
    EXPECT_TRUE(reveal(song).ok);
    EXPECT_TRUE(reveal(songs).ok);
    // One call for each item, in the order asked. The folder is also shown as an item and not
    // opened.
    EXPECT_EQ(files.calls(), (std::vector<std::vector<std::string>>{{file_uri(song), "startup:"},
                                                                    {file_uri(songs), "startup:"}}));
    EXPECT_TRUE(opened().empty());
}

TEST_F(Reveal, WithoutAFileManagerOnlyAFolderIsOpened) {
    const fs::path song = suite_->folder / "items/song.txt";
    const fs::path songs = suite_->folder / "items/Songs";
    struct Case {
        fs::path path;
        Answer answer;
    };
    // A trailing slash does not turn a file into a folder, and a missing path is not one either.
    // The relative path gets a different text, which names the path.
    for (const Case& c :
         {Case{song, {false, "Cannot reveal item: no file manager answered"}},
          Case{song.string() + "/", {false, "Cannot reveal item: no file manager answered"}},
          Case{suite_->folder / "items/missing", {false, "Cannot reveal item: no file manager answered"}},
          Case{"items/song.txt", {false, "Not an absolute path: items/song.txt"}}}) {
        Answer got = reveal(c.path);
        EXPECT_EQ(got.ok, c.answer.ok) << c.path;
        EXPECT_EQ(got.value, c.answer.value) << c.path;
    }
    EXPECT_TRUE(opened().empty());
    // A folder opens with the default application of folders.
    EXPECT_TRUE(reveal(songs).ok);
    // The recorder is a separate process that writes some time after the command was answered, so
    // its line has to be waited for.
    EXPECT_TRUE(versari::testing::pump_until([] { return !opened().empty(); }, 60s));
    // GIO hands a local file's path to an application that takes %u.
    EXPECT_EQ(opened(), std::vector<std::string>{songs.string()});
}

// No application takes "https:" here: the page hears the opener's own text, not an unexpected failure.
TEST_F(Reveal, AnAddressWithoutAHandlerAnswersTheOpenersText) {
    const Answer got = call("plugin:opener|open_url", fw::Json{{"url", "https://example.com/"}});
    EXPECT_FALSE(got.ok);
    // Asserted first, because get<std::string>() throws on a value that is not a string.
    ASSERT_TRUE(got.value.is_string());
    EXPECT_TRUE(got.value.get<std::string>().starts_with("Cannot open URL: ")) << got.value;
}
