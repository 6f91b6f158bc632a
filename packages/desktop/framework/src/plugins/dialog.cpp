#include "versari/fw/plugins/dialog.h"

#include "versari/fw/error.h"

namespace versari::fw::dialog {
namespace {

struct DialogState {
    std::shared_ptr<Dialogs> dialogs;
};

class DialogPlugin final : public Plugin {
  public:
    explicit DialogPlugin(std::shared_ptr<Dialogs> dialogs) : dialogs_(std::move(dialogs)) {}
    std::string_view name() const override { return "dialog"; }
    void initialize(const HostHandle& host) override {
        if (!dialogs_) dialogs_ = gtk_dialogs();
        host.states().manage(std::make_shared<DialogState>(DialogState{dialogs_}));
    }

  private:
    std::shared_ptr<Dialogs> dialogs_;
};

using PathResult = std::optional<std::filesystem::path>;

std::shared_ptr<Dialogs> dialogs_of(const HostHandle& handle) {
    auto* state = handle.states().try_get<DialogState>();
    if (state == nullptr) throw Error("the dialog plug-in is not registered");
    return state->dialogs;
}

// Runs `ask` on the main thread and waits for its answer without holding a worker.
template <class Ask>
Task<PathResult> ask_on_main(HostHandle handle, Ask ask) {
    auto dialogs = dialogs_of(handle);
    auto [sender, receiver] = OneShot<PathResult>::channel();
    auto shared_sender = std::make_shared<OneShot<PathResult>::Sender>(std::move(sender));
    handle.run_on_main([dialogs, shared_sender, ask = std::move(ask)]() mutable {
        ask(*dialogs, [shared_sender](PathResult path) { shared_sender->send(std::move(path)); });
    });
    shared_sender.reset();
    co_return co_await std::move(receiver);
}

}  // namespace

std::unique_ptr<Plugin> plugin(std::shared_ptr<Dialogs> dialogs) {
    return std::make_unique<DialogPlugin>(std::move(dialogs));
}

Task<std::optional<std::filesystem::path>> save_file(HostHandle handle, SaveRequest request) {
    co_return co_await ask_on_main(
        std::move(handle),
        [request = std::move(request)](Dialogs& d, PathDone done) { d.save_file(request, std::move(done)); });
}

Task<std::optional<std::filesystem::path>> pick_folder(HostHandle handle, std::string title) {
    co_return co_await ask_on_main(std::move(handle), [title = std::move(title)](Dialogs& d, PathDone done) {
        d.pick_folder(title, std::move(done));
    });
}

}  // namespace versari::fw::dialog
