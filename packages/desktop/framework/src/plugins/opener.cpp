/*
 * Opens addresses and paths with the desktop's default applications and shows items in the file
 * manager, for host code and for pages. Pages come in through the plug-in's two commands, one of
 * which the injected click script calls for links meant for a new window; host code takes the same
 * Opener through from(). Addresses from pages must be in the configured scope, and paths must be
 * absolute. Opener reports failure by throwing Error, which the commands turn into a CommandError
 * for the page.
 */
#include "versari/fw/plugins/opener.h"

#include <gio/gio.h>

#include <memory>
#include <optional>
#include <string>
#include <system_error>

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

// Owns the error that a GLib call may set, so that it is freed on each way out, a throw included.
struct GError_ {
    GError* error = nullptr;
    ~GError_() {
        if (error) g_error_free(error);
    }
};

void launch_uri(const std::string& uri) {
    GError_ e;
    if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &e.error)) {
        // The message is copied into the exception before `e` frees it; the second text serves a
        // failure that set no error.
        throw Error(e.error ? e.error->message : "no application to open " + uri);
    }
}

// Accepts only absolute paths and escapes what a URI cannot hold, so a space becomes %20.
std::string file_uri(const std::filesystem::path& path) {
    GError_ e;
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, &e.error);
    if (uri == nullptr) throw Error(e.error ? e.error->message : "not an absolute path: " + path.string());
    std::string out(uri);
    g_free(uri);
    return out;
}

struct VariantUnref {
    void operator()(GVariant* value) const {
        if (value != nullptr) g_variant_unref(value);
    }
};
using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;

// The desktop's file manager shows the item selected in its folder (freedesktop's FileManager1, started
// by the bus if it is not running). False when no file manager answered.
bool show_in_file_manager(const std::string& uri) {
    GError_ e;
    // This and the call below block until the bus answers, which is why the page's command runs
    // reveal() on the blocking pool.
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &e.error);
    if (bus == nullptr) return false;
    GVariantBuilder uris;
    g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
    g_variant_builder_add(&uris, "s", uri.c_str());
    // g_variant_new() uses up the builder and the call takes over the floating arguments, so
    // neither is released here. The reply is owned by the caller and is only tested for being
    // there.
    VariantPtr reply(g_dbus_connection_call_sync(
        bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
        "ShowItems", g_variant_new("(ass)", &uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
        &e.error));
    g_object_unref(bus);
    return reply != nullptr;
}

class GioOpener final : public Opener {
  public:
    void open_url(const std::string& url) override { launch_uri(url); }
    void open_path(const std::filesystem::path& path) override { launch_uri(file_uri(path)); }
    void reveal(const std::filesystem::path& path) override {
        // The URI is made outside the try, so a relative path fails with its own message and
        // without the prefix added below.
        if (show_in_file_manager(file_uri(path))) return;
        // Without a file manager a folder can still be shown by opening it; a file is never handed to the
        // application that would open it.
        std::error_code ec;
        // The form with an error code answers false for a path that is missing or cannot be read;
        // the other form would throw a filesystem error, which callers that catch Error would not
        // see.
        if (!std::filesystem::is_directory(path, ec))
            throw Error("Cannot reveal item: no file manager answered");
        try {
            open_path(path);
        } catch (const Error& e) {
            throw Error(std::string("Cannot reveal item: ") + e.what());
        }
    }
};

struct OpenerState {
    std::shared_ptr<Opener> opener;
};

class OpenerPlugin final : public Plugin {
  public:
    // An opener given in the options takes the place of the desktop's; after this line the pointer
    // is set, and the commands and from() rely on that.
    explicit OpenerPlugin(Options options) : options_(std::move(options)) {
        if (!options_.opener) options_.opener = system_opener();
    }
    std::string_view name() const override { return "opener"; }

    void initialize(const HostHandle& host) override {
        // The state shares the opener with the plug-in, so host code and pages go through the same
        // object.
        host.states().manage(std::make_shared<OpenerState>(OpenerState{options_.opener}));
    }

    std::vector<UserScript> page_scripts() const override {
        if (!options_.open_links_on_click) return {};
        return {UserScript{kLinkClickScript, true, true}};
    }

    bool invoke(std::string_view command, Invocation& invocation) override {
        // The tasks below hold their own share of the opener, so it lives until the last of them
        // has finished.
        auto opener = options_.opener;
        if (command == "open_url") {
            run_sync(std::move(invocation), [opener](const Invocation& inv) {
                std::string url = args::read_string(inv, "url");
                const auto& permissions = inv.handle.config().permissions;
                // Without configured permissions every address is refused; a scope has to name
                // what a page may open.
                if (!permissions || !permissions->in_scope("opener", url)) {
                    throw CommandError("URL not allowed by the opener scope: " + page_value(url));
                }
                try {
                    opener->open_url(url);
                } catch (const Error& e) {
                    // No handler for the scheme is the desktop's answer, not a fault of the host.
                    throw CommandError("Cannot open URL: " + std::string(e.what()));
                }
                return Json();
            });
            return true;
        }
        if (command == "reveal_item_in_dir") {
            // The file manager may first have to start: off the main loop.
            spawn_task(std::move(invocation), [opener](const Invocation& inv) -> Task<Json> {
                std::filesystem::path path = args::read_string(inv, "path");
                if (!path.is_absolute())
                    throw CommandError("Not an absolute path: " + page_value(path.string()));
                // The worker catches Error and hands back its text, with no value meaning success.
                // The exception is thus raised again as a CommandError in this task, where it
                // becomes the page's answer.
                auto shown =
                    inv.handle.runtime().blocking().spawn([opener, path]() -> std::optional<std::string> {
                        try {
                            opener->reveal(path);
                            return std::nullopt;
                        } catch (const Error& e) {
                            return std::string(e.what());
                        }
                    });
                if (std::optional<std::string> failure = co_await std::move(shown))
                    throw CommandError(*failure);
                co_return Json();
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

// The reference stays good only while the host keeps the state. Asking before initialize() has run
// throws instead of giving back a null.
Opener& from(const HostHandle& handle) {
    auto* state = handle.states().try_get<OpenerState>();
    if (state == nullptr) throw Error("the opener plug-in is not registered");
    return *state->opener;
}

}  // namespace versari::fw::opener
