// Placeholder until the GTK window lands: builds fail clearly instead of linking errors.
#include "host_core.h"
#include "versari/fw/error.h"
#include "versari/fw/plugins/dialog.h"

namespace versari::fw {
namespace detail {
std::unique_ptr<Gui> create_gui(HostCore&) {
    throw Error("the window system is not available in this build");
}
}  // namespace detail

namespace dialog {
namespace {
class NoDialogs final : public FileDialogs {
  public:
    void save_file(Window*, const SaveRequest&, ChoiceDone done) override { done(std::nullopt); }
    void pick_folder(Window*, const std::string&, ChoiceDone done) override { done(std::nullopt); }
};
}  // namespace
std::shared_ptr<FileDialogs> gtk_dialogs() { return std::make_shared<NoDialogs>(); }
}  // namespace dialog
}  // namespace versari::fw
