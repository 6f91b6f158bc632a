#include "versari/fw/plugins/dialog.h"

#include "versari/fw/error.h"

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

struct DialogState {
    std::shared_ptr<FileDialogs> dialogs;
};

class DialogPlugin final : public Plugin {
  public:
    explicit DialogPlugin(std::shared_ptr<FileDialogs> dialogs) : dialogs_(std::move(dialogs)) {}
    std::string_view name() const override { return "dialog"; }
    void initialize(const HostHandle& host) override {
        if (!dialogs_) dialogs_ = gtk_dialogs();
        host.states().manage(std::make_shared<DialogState>(DialogState{dialogs_}));
    }
    std::vector<UserScript> page_scripts() const override { return {UserScript{kScriptDialogs, true, true}}; }

  private:
    std::shared_ptr<FileDialogs> dialogs_;
};

std::shared_ptr<FileDialogs> dialogs_of(const HostHandle& handle) {
    auto* state = handle.states().try_get<DialogState>();
    if (state == nullptr) throw Error("the dialog plug-in is not registered");
    return state->dialogs;
}

using Ask = std::function<void(FileDialogs&, Window*, ChoiceDone)>;

// Runs `ask` on the main thread; the receiver gets its answer. The sender lives only in the answer callback,
// so a chooser that drops the callback (or fails to open) closes the channel.
OneShot<Choice>::Receiver ask_on_main(const HostHandle& handle, Ask ask) {
    auto dialogs = dialogs_of(handle);
    auto [sender, receiver] = OneShot<Choice>::channel();
    auto shared_sender = std::make_shared<OneShot<Choice>::Sender>(std::move(sender));
    handle.run_on_main([handle, dialogs, shared_sender, ask = std::move(ask)]() mutable {
        ChoiceDone done = [shared_sender](Choice choice) { shared_sender->send(std::move(choice)); };
        shared_sender.reset();
        try {
            ask(*dialogs, handle.window("main"), std::move(done));
        } catch (const std::exception&) {
            // The channel closes; the command reports the dialog as failed.
        }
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

}  // namespace versari::fw::dialog
