#include "versari/fw/plugins/opener.h"

#include <gio/gio.h>

#include "versari/fw/args.h"
#include "versari/fw/error.h"

namespace versari::fw::opener {
namespace {

// Page handlers run first (bubble phase on the document); a link they handled is left alone.
constexpr const char* kLinkClickScript = R"JS((() => {
  const schemes = ['http:', 'https:', 'mailto:', 'tel:'];
  document.addEventListener('click', (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.altKey || event.metaKey) return;
    const link = event.target instanceof Element ? event.target.closest('a[href]') : null;
    if (!link) return;
    if (link.target !== '_blank' && !event.ctrlKey && !event.shiftKey) return;
    let url;
    try { url = new URL(link.href, document.baseURI); } catch { return; }
    if (!schemes.includes(url.protocol)) return;
    event.preventDefault();
    const ipc = window.__VERSARI_IPC__;
    if (ipc) ipc.invoke('plugin:opener|open_url', { url: url.href }).catch(() => {});
  });
})();)JS";

struct GError_ {
    GError* error = nullptr;
    ~GError_() {
        if (error) g_error_free(error);
    }
};

void launch_uri(const std::string& uri) {
    GError_ e;
    if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &e.error)) {
        throw Error(e.error ? e.error->message : "no application to open " + uri);
    }
}

std::string file_uri(const std::filesystem::path& path) {
    GError_ e;
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, &e.error);
    if (uri == nullptr) throw Error(e.error ? e.error->message : "not an absolute path: " + path.string());
    std::string out(uri);
    g_free(uri);
    return out;
}

class GioOpener final : public Opener {
  public:
    void open_url(const std::string& url) override { launch_uri(url); }
    void open_path(const std::filesystem::path& path) override { launch_uri(file_uri(path)); }
    void reveal(const std::filesystem::path& path) override {
        open_path(path.has_parent_path() ? path.parent_path() : path);
    }
};

struct OpenerState {
    std::shared_ptr<Opener> opener;
};

class OpenerPlugin final : public Plugin {
  public:
    explicit OpenerPlugin(Options options) : options_(std::move(options)) {
        if (!options_.opener) options_.opener = system_opener();
    }
    std::string_view name() const override { return "opener"; }

    void initialize(const HostHandle& host) override {
        host.states().manage(std::make_shared<OpenerState>(OpenerState{options_.opener}));
    }

    std::vector<UserScript> page_scripts() const override {
        if (!options_.open_links_on_click) return {};
        return {UserScript{kLinkClickScript, true, true}};
    }

    bool invoke(std::string_view command, Invocation& invocation) override {
        auto opener = options_.opener;
        if (command == "open_url") {
            run_sync(std::move(invocation), [opener](const Invocation& inv) {
                std::string url = args::read_string(inv, "url");
                const auto& permissions = inv.handle.config().permissions;
                if (!permissions || !permissions->in_scope("opener", url)) {
                    throw CommandError("URL not allowed by the opener scope: " + url);
                }
                opener->open_url(url);
                return Json();
            });
            return true;
        }
        if (command == "reveal_item_in_dir") {
            run_sync(std::move(invocation), [opener](const Invocation& inv) {
                std::filesystem::path path = args::read_string(inv, "path");
                if (!path.is_absolute()) throw CommandError("Not an absolute path: " + path.string());
                opener->reveal(path);
                return Json();
            });
            return true;
        }
        return false;
    }

  private:
    Options options_;
};

}  // namespace

std::shared_ptr<Opener> system_opener() { return std::make_shared<GioOpener>(); }

std::unique_ptr<Plugin> plugin(Options options) { return std::make_unique<OpenerPlugin>(std::move(options)); }

Opener& from(const HostHandle& handle) {
    auto* state = handle.states().try_get<OpenerState>();
    if (state == nullptr) throw Error("the opener plug-in is not registered");
    return *state->opener;
}

}  // namespace versari::fw::opener
