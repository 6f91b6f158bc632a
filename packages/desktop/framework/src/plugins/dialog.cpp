#include "versari/fw/plugins/dialog.h"

#include <gtk/gtk.h>

#include <deque>
#include <mutex>
#include <system_error>

#include "versari/fw/error.h"
#include "versari/fw/window.h"

namespace versari::fw::dialog {
namespace {

// The page's alert and confirm become the plug-in's message and confirm commands, so the page permissions
// decide about them like any other command (the app grants neither: the page draws its own dialogs).
constexpr const char* kScriptDialogs = R"JS((() => {
  const ask = (command, message) => {
    const ipc = window.__VERSARI_IPC__;
    const answer = ipc ? ipc.invoke('plugin:dialog|' + command, { message: String(message ?? '') })
                       : Promise.reject(new Error('no host'));
    answer.catch(() => {});
    return answer;
  };
  window.alert = (message) => { ask('message', message); };
  window.confirm = (message) => ask('confirm', message);
})();)JS";

using Ask = std::function<void(FileDialogs&, Window*, ChoiceDone)>;

// One chooser at a time: a request made while one is open waits for its answer (two modal choosers over one
// window would answer in the wrong order). A close request for the window answers the waiting ones
// "cancelled". Any thread without a loop (headless hosts); the main thread with one.
class ChooserQueue : public std::enable_shared_from_this<ChooserQueue> {
  public:
    explicit ChooserQueue(std::shared_ptr<FileDialogs> dialogs) : dialogs_(std::move(dialogs)) {}

    void ask(const HostHandle& handle, Ask ask, ChoiceDone done) {
        {
            std::lock_guard lock(mutex_);
            waiting_.push_back({std::move(ask), std::move(done)});
            if (open_) return;
        }
        next(handle);
    }

    void cancel_waiting() {
        std::deque<Request> cancelled;
        {
            std::lock_guard lock(mutex_);
            cancelled.swap(waiting_);
        }
        for (auto& request : cancelled) request.done(std::nullopt);
    }

  private:
    struct Request {
        Ask ask;
        ChoiceDone done;
    };

    // Lives in the chooser's answer callback: answered or dropped, the chooser is over.
    struct Ticket {
        std::shared_ptr<ChooserQueue> queue;
        HostHandle handle;
        ChoiceDone done;
        ~Ticket() { queue->finished(handle); }
    };

    void next(const HostHandle& handle) {
        Request request;
        {
            std::lock_guard lock(mutex_);
            if (open_ || waiting_.empty()) return;
            request = std::move(waiting_.front());
            waiting_.pop_front();
            open_ = true;
        }
        auto ticket = std::make_shared<Ticket>(shared_from_this(), handle, std::move(request.done));
        ChoiceDone done = [ticket](Choice choice) {
            if (auto answer = std::exchange(ticket->done, nullptr)) answer(std::move(choice));
        };
        try {
            request.ask(*dialogs_, handle.window("main"), std::move(done));
        } catch (const std::exception&) {
            // The answer callback is gone with the ticket: the channel closes, the command reports the
            // dialog as failed.
        }
    }

    void finished(const HostHandle& handle) {
        {
            std::lock_guard lock(mutex_);
            open_ = false;
        }
        // The next chooser opens from the loop, after what this answer sets off: a close request goes first.
        handle.run_on_main([self = shared_from_this(), handle] { self->next(handle); });
    }

    std::shared_ptr<FileDialogs> dialogs_;
    std::mutex mutex_;
    std::deque<Request> waiting_;
    bool open_ = false;
};

struct DialogState {
    std::shared_ptr<FileDialogs> dialogs;
    std::shared_ptr<ChooserQueue> queue;
};

// Ahead of the window's own close handlers.
gboolean on_close_requested(GtkWidget*, GdkEvent*, gpointer data) {
    static_cast<ChooserQueue*>(data)->cancel_waiting();
    return FALSE;
}

class DialogPlugin final : public Plugin {
  public:
    explicit DialogPlugin(std::shared_ptr<FileDialogs> dialogs) : dialogs_(std::move(dialogs)) {}
    std::string_view name() const override { return "dialog"; }
    void initialize(const HostHandle& host) override {
        if (!dialogs_) dialogs_ = gtk_dialogs();
        queue_ = std::make_shared<ChooserQueue>(dialogs_);
        host.states().manage(std::make_shared<DialogState>(DialogState{dialogs_, queue_}));
    }
    void window_created(Window& window) override {
        g_signal_connect(window.gtk_window(), "delete-event", G_CALLBACK(on_close_requested), queue_.get());
    }
    std::vector<UserScript> page_scripts() const override { return {UserScript{kScriptDialogs, true, true}}; }

  private:
    std::shared_ptr<FileDialogs> dialogs_;
    std::shared_ptr<ChooserQueue> queue_;
};

std::shared_ptr<ChooserQueue> queue_of(const HostHandle& handle) {
    auto* state = handle.states().try_get<DialogState>();
    if (state == nullptr) throw Error("the dialog plug-in is not registered");
    return state->queue;
}

// Runs `ask` on the main thread; the receiver gets its answer. The sender lives only in the answer callback,
// so a chooser that drops the callback (or fails to open) closes the channel.
OneShot<Choice>::Receiver ask_on_main(const HostHandle& handle, Ask ask) {
    auto queue = queue_of(handle);
    auto [sender, receiver] = OneShot<Choice>::channel();
    auto shared_sender = std::make_shared<OneShot<Choice>::Sender>(std::move(sender));
    handle.run_on_main([handle, queue, shared_sender, ask = std::move(ask)]() mutable {
        ChoiceDone done = [shared_sender](Choice choice) { shared_sender->send(std::move(choice)); };
        shared_sender.reset();
        queue->ask(handle, std::move(ask), std::move(done));
    });
    return std::move(receiver);
}

// Waits without holding a worker. A plain function builds the request: lambdas handed into coroutine
// frames are where this compiler's coroutine support is least reliable.
Task<Choice> answer_of(OneShot<Choice>::Receiver receiver) { co_return co_await std::move(receiver); }

}  // namespace

std::filesystem::path FilePath::into_path() const {
    if (const auto* path = std::get_if<std::filesystem::path>(&value_)) return *path;
    throw Error("URL is not a valid path");
}

std::string FilePath::text() const {
    if (const auto* path = std::get_if<std::filesystem::path>(&value_)) return path->string();
    return std::get<Url>(value_).value;
}

std::unique_ptr<Plugin> plugin(std::shared_ptr<FileDialogs> dialogs) {
    return std::make_unique<DialogPlugin>(std::move(dialogs));
}

Task<Choice> save_file(HostHandle handle, SaveRequest request) {
    return answer_of(
        ask_on_main(handle, [request = std::move(request)](FileDialogs& d, Window* parent, ChoiceDone done) {
            d.save_file(parent, request, std::move(done));
        }));
}

Task<Choice> pick_folder(HostHandle handle, std::string title) {
    return answer_of(
        ask_on_main(handle, [title = std::move(title)](FileDialogs& d, Window* parent, ChoiceDone done) {
            d.pick_folder(parent, title, std::move(done));
        }));
}

std::filesystem::path start_folder(const std::filesystem::path& last, const char* documents,
                                   const char* home) {
    std::error_code error;
    if (!last.empty() && std::filesystem::is_directory(last, error)) return last;
    for (const char* candidate : {documents, home}) {
        if (candidate != nullptr && *candidate != '\0' && std::filesystem::is_directory(candidate, error)) {
            return candidate;
        }
    }
    return {};
}

}  // namespace versari::fw::dialog
