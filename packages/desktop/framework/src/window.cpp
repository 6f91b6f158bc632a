#include "versari/fw/window.h"

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "gtk/gobject_ptr.h"
#include "gtk/window_impl.h"
#include "versari/fw/capture_permission.h"
#include "versari/fw/command_message.h"
#include "versari/fw/error.h"
#include "versari/fw/json.h"
#include "versari/fw/panic.h"
#include "versari/fw/paths.h"
#include "versari/fw/plugins/log.h"
#include "versari/fw/scheme.h"

namespace versari::fw {
namespace gtk {

// The page's scripts never see the message handler: it lives in a script world of its own, where only the
// relay below runs. The relay, in every frame, takes its frame's calls as synchronous DOM events (so a call
// made while the page unloads still leaves) and sends each on as [is the top frame, the frame's address, the
// text], which page code cannot forge; the host answers only the top frame of the app's page. Event details
// are strings: the one kind of value that crosses between script worlds as it is.
const char* const kBridgeWorld = "versari-bridge";

const char* const kRelayScript = R"JS((() => {
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.versari;
  if (!handler) return;
  const top = window === window.top;
  window.addEventListener('versari:call', (event) => {
    const detail = event.detail;
    if (typeof detail !== 'string') return;
    event.stopImmediatePropagation();
    event.preventDefault();
    const cut = detail.indexOf('\n');
    const id = detail.slice(0, cut);
    const text = detail.slice(cut + 1);
    const answer = (kind, body) =>
      window.dispatchEvent(new CustomEvent('versari:answer', { detail: `${id}\n${kind}\n${body}` }));
    // The host's answers come as the text of a rejection that starts with the mark (see finish_reply).
    const mark = 'versari-answer\n';
    handler.postMessage([top, String(location.href), text]).then(
      (reply) => answer('reply', String(reply)),
      (error) => {
        const said = String(error && error.message ? error.message : error);
        if (said.startsWith(mark)) answer('reply', said.slice(mark.length));
        else answer('error', said);
      });
  }, true);
})();)JS";

// Turns the host's {ok, value} reply into a resolved or rejected promise. Byte payloads travel as
// {bytes: [...]}. Defined once per page, in the top frame only, before any page script, and not writable.
const char* const kBridgeScript = R"JS((() => {
  if (window.__VERSARI_IPC__) return;
  let next = 0;
  const pending = new Map();
  window.addEventListener('versari:answer', (event) => {
    const detail = event.detail;
    if (typeof detail !== 'string') return;
    const first = detail.indexOf('\n');
    const second = detail.indexOf('\n', first + 1);
    const settle = pending.get(detail.slice(0, first));
    if (!settle) return;
    event.stopImmediatePropagation();
    pending.delete(detail.slice(0, first));
    settle(detail.slice(first + 1, second), detail.slice(second + 1));
  }, true);
  const send = (text) => new Promise((resolve, reject) => {
    const id = String(++next);
    pending.set(id, (kind, body) => (kind === 'reply' ? resolve(body) : reject(body)));
    const call = new CustomEvent('versari:call', { detail: `${id}\n${text}`, cancelable: true });
    if (window.dispatchEvent(call)) {
      pending.delete(id);
      reject('The desktop host is not available');
    }
  });
  const toMessage = (cmd, args) => {
    if (args instanceof ArrayBuffer) return { cmd, bytes: Array.from(new Uint8Array(args)) };
    if (ArrayBuffer.isView(args)) {
      return { cmd, bytes: Array.from(new Uint8Array(args.buffer, args.byteOffset, args.byteLength)) };
    }
    return { cmd, args: args === undefined || args === null ? {} : args };
  };
  // Text cut inside a surrogate pair (lyrics cut mid-emoji) would make the message unreadable JSON: each
  // lone surrogate becomes U+FFFD, in keys as in values.
  const lone = /[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g;
  const wellFormed = typeof String.prototype.toWellFormed === 'function'
    ? (s) => s.toWellFormed()
    : (s) => s.replace(lone, '\uFFFD');
  const sound = (key, value) => {
    if (typeof value === 'string') return wellFormed(value);
    if (value && typeof value === 'object' && !Array.isArray(value) &&
        Object.keys(value).some((name) => wellFormed(name) !== name)) {
      return Object.fromEntries(Object.entries(value).map(([name, item]) => [wellFormed(name), item]));
    }
    return value;
  };
  const invoke = (cmd, args) => {
    let text;
    try {
      text = JSON.stringify(toMessage(wellFormed(String(cmd)), args), sound);
    } catch (error) {
      return Promise.reject(`Command ${cmd} has arguments that are not JSON: ${error}`);
    }
    return send(text).then((reply) => {
      const answer = JSON.parse(reply);
      if (answer.ok) return answer.value;
      throw answer.value;
    });
  };
  const listeners = new Map();
  const listen = (event, fn) => {
    const name = String(event);
    const set = listeners.get(name) || new Set();
    listeners.set(name, set);
    const own = (payload) => fn(payload);
    set.add(own);
    return () => {
      set.delete(own);
      if (set.size === 0) listeners.delete(name);
    };
  };
  const dispatch = (event, payload) => {
    for (const fn of [...(listeners.get(event) || [])]) {
      try {
        fn(payload);
      } catch (error) {
        console.error(`Listener of "${event}" failed`, error);
      }
    }
  };
  const fixed = (value) => ({ value, writable: false, configurable: false, enumerable: false });
  Object.defineProperty(window, '__VERSARI_IPC__', fixed(Object.freeze({ invoke, listen })));
  Object.defineProperty(window, '__VERSARI_IPC_DISPATCH__', fixed(dispatch));
})();)JS";

// A pop-up shares the window's user content (popup.h), so the window's scripts go by the view's role, which
// its page cannot change: a top frame gets them only on the app's own pages other than the pop-up's return
// page, and a pop-up never shows any other app page. A sub-frame's copy (the relay's, so that the host can
// refuse what a frame sends) runs where the top page has no opener; `window.top` cannot be redefined.
void add_window_script(WebKitUserContentManager* content, std::string_view source, bool all_frames,
                       bool at_document_start, const PopupPolicy& popups, const char* world) {
    const std::string app_pages = std::string(kAppOrigin) + "/*";
    const char* const allow[] = {app_pages.c_str(), nullptr};
    const char* const block[] = {popups.return_url.c_str(), nullptr};
    const auto time = at_document_start ? WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START
                                        : WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END;
    const auto add = [&](const std::string& text, WebKitUserContentInjectedFrames frames,
                         const char* const* only, const char* const* never) {
        WebKitUserScript* script =
            world != nullptr
                ? webkit_user_script_new_for_world(text.c_str(), frames, time, world, only, never)
                : webkit_user_script_new(text.c_str(), frames, time, only, never);
        webkit_user_content_manager_add_script(content, script);
        webkit_user_script_unref(script);
    };
    add(std::string(source), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, allow,
        popups.return_url.empty() ? nullptr : block);
    if (all_frames) {
        add("if (window !== window.top && window.top.opener === null) {\n" + std::string(source) + "\n}",
            WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES, nullptr, nullptr);
    }
}

namespace {

std::string json_text(const Json& value) { return value.dump(-1, ' ', true, Json::error_handler_t::replace); }

// WebKit's objects are not thread-safe: every reference below is taken and dropped on the main thread; a
// worker only moves them on.
using ReplyPtr = std::shared_ptr<WebKitScriptMessageReply>;

ReplyPtr share_reply(WebKitScriptMessageReply* reply) {
    webkit_script_message_reply_ref(reply);
    return ReplyPtr(reply, webkit_script_message_reply_unref);
}

// The answer's text goes back as the text of the reply's error, which the relay knows by its mark: a value
// would have to be made in a script context, and a context kept by an answer on its way outlived WebKit's
// own use of it (WebKit lets it go after a while of quiet), so that an answer given a minute later ended the
// script engine on our stack and the host with it. The reply itself is all an answer holds.
constexpr std::string_view kAnswerMark = "versari-answer\n";

void finish_reply(const ReplyPtr& reply, bool ok, const Json& value) {
    Json wrapped = {{"ok", ok}, {"value", value}};
    const std::string text = std::string(kAnswerMark) + json_text(wrapped);
    webkit_script_message_reply_return_error_message(reply.get(), text.c_str());
}

// Deeper than any command's arguments, shallow enough for every recursive reader after the parser.
constexpr std::size_t kMaxMessageDepth = 512;
constexpr std::size_t kMaxMessageBytes = std::size_t{256} << 20;

// A text of the page's, as GLib hands it over: a message may be tens of megabytes, so it is read where it
// lies instead of being copied once more.
class PageText {
  public:
    explicit PageText(gchar* raw) : raw_(raw) {}
    ~PageText() { g_free(raw_); }
    PageText(PageText&& other) noexcept : raw_(std::exchange(other.raw_, nullptr)) {}
    PageText& operator=(PageText&& other) noexcept {
        std::swap(raw_, other.raw_);
        return *this;
    }
    PageText(const PageText&) = delete;
    PageText& operator=(const PageText&) = delete;
    std::string_view view() const { return raw_ != nullptr ? std::string_view(raw_) : std::string_view(); }

  private:
    gchar* raw_;
};

PageText text_at(JSCValue* array, unsigned index) {
    auto item = adopt(jsc_value_object_get_property_at_index(array, index));
    if (!jsc_value_is_string(item.get())) throw std::invalid_argument("not from the page bridge");
    return PageText(jsc_value_to_string(item.get()));
}

// The relay's [is the top frame, the frame's address, the message text].
struct RelayedMessage {
    bool top_frame = false;
    std::string frame_url;
    PageText text{nullptr};
};

RelayedMessage read_relayed(JSCValue* value) {
    if (!jsc_value_is_array(value)) throw std::invalid_argument("not from the page bridge");
    auto top = adopt(jsc_value_object_get_property_at_index(value, 0));
    if (!jsc_value_is_boolean(top.get())) throw std::invalid_argument("not from the page bridge");
    RelayedMessage message;
    message.top_frame = jsc_value_to_boolean(top.get()) != FALSE;
    message.frame_url = std::string(text_at(value, 1).view());
    message.text = text_at(value, 2);
    return message;
}

// A message this long is read on the blocking pool, so that a clip of minutes never holds the window's loop.
constexpr std::size_t kReadAsideFromBytes = std::size_t{1} << 20;

// A message's text as a document; throws std::invalid_argument when it is too large, too deep or not JSON.
Json read_message(std::string_view text) {
    if (text.size() > kMaxMessageBytes) throw std::invalid_argument("larger than 256 MiB");
    if (json_nesting_depth(text) > kMaxMessageDepth)
        throw std::invalid_argument("nested deeper than 512 levels");
    // Repeated keys reach the commands, whose readers refuse them.
    return parse_command_message(text);
}

// The command and its arguments from a message; throws on anything else.
void take_command(Json& message, Invocation& invocation) {
    invocation.command = message.at("cmd").get<std::string>();
    if (message.contains("bytes")) {
        Json& bytes = message.at("bytes");
        invocation.payload = bytes.is_binary() ? Bytes(std::move(bytes.get_binary())) : bytes.get<Bytes>();
    } else {
        // Moved, not copied: a clip's bytes are in it.
        const auto args = message.find("args");
        invocation.payload = args != message.end() ? std::move(*args) : Json::object();
    }
}

std::string invalid_message_text(const std::exception& e) {
    return "Invalid command message: " + std::string(e.what());
}

// The answer goes back on the main thread, where the reply is let go.
Resolver resolver_for(const std::string& command, std::weak_ptr<detail::HostCore> weak, ReplyPtr reply) {
    return Resolver(command, [weak = std::move(weak), reply = std::move(reply)](bool ok, Json v) mutable {
        auto job = [reply = std::move(reply), ok, v = std::move(v)] { finish_reply(reply, ok, v); };
        if (auto host = weak.lock(); host && host->main_loop) host->main_loop->post(std::move(job));
    });
}

// Takes the message's command and hands it on; a message without one is answered at once.
void dispatch_message(detail::HostCore& core, Caller caller, Json message, ReplyPtr reply) {
    Invocation invocation;
    invocation.handle = core.handle();
    invocation.caller = std::move(caller);
    try {
        take_command(message, invocation);
    } catch (const std::exception& e) {
        finish_reply(reply, false, invalid_message_text(e));
        return;
    }
    invocation.resolver = resolver_for(invocation.command, core.weak_from_this(), std::move(reply));
    core.dispatch(std::move(invocation));
}

// A long message on its way from the page to its command. Only its text and document go to another thread:
// WebKit's objects stay on the main one.
struct AsideMessage {
    Caller caller;
    PageText text{nullptr};
    ReplyPtr reply;
    Json message;
    std::string error;
};

void finish_aside(std::weak_ptr<detail::HostCore> weak, std::shared_ptr<AsideMessage> pending) {
    auto host = weak.lock();
    if (!host || !host->main_loop) return;
    host->main_loop->post([weak, pending] {
        auto core = weak.lock();
        if (!core) return;
        ReplyPtr reply = std::move(pending->reply);
        if (!pending->error.empty()) {
            finish_reply(reply, false, pending->error);
            return;
        }
        dispatch_message(*core, std::move(pending->caller), std::move(pending->message), std::move(reply));
    });
}

// Reads a long message on the blocking pool, so that its parse never holds the window's loop.
void read_aside(detail::HostCore& core, std::shared_ptr<AsideMessage> pending) {
    std::weak_ptr<detail::HostCore> weak = core.weak_from_this();
    core.runtime.blocking().post(
        [weak, pending] {
            try {
                pending->message = read_message(pending->text.view());
            } catch (const std::exception& e) {
                pending->error = invalid_message_text(e);
            }
            // The text is not needed once read: a clip's is tens of megabytes.
            pending->text = PageText(nullptr);
            finish_aside(weak, pending);
        },
        [weak, pending](const std::string& reason) {
            pending->error = "Host is busy: " + reason;
            finish_aside(weak, pending);
        });
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* raw_reply,
                    gpointer data) {
    auto* self = static_cast<Window::Impl*>(data);
    detail::HostCore& core = *self->core;
    ReplyPtr reply = share_reply(raw_reply);
    try {
        RelayedMessage relayed = read_relayed(value);
        // A frame inside the app's page is not the app's page, whatever it loaded.
        const char* view_uri = webkit_web_view_get_uri(self->view);
        // Nor is a pop-up's return page, should it have lost its opener (a page may drop its own).
        const bool local = relayed.top_frame && is_app_url(relayed.frame_url) &&
                           !popup_return_page(self->popups, relayed.frame_url) && view_uri != nullptr &&
                           is_app_url(view_uri);
        Caller caller{self->label, self->label, relayed.frame_url, local};
        if (relayed.text.view().size() >= kReadAsideFromBytes) {
            auto pending = std::make_shared<AsideMessage>();
            pending->caller = std::move(caller);
            pending->text = std::move(relayed.text);
            pending->reply = std::move(reply);
            read_aside(core, std::move(pending));
            return TRUE;
        }
        Json message = read_message(relayed.text.view());
        dispatch_message(core, std::move(caller), std::move(message), std::move(reply));
    } catch (const std::exception& e) {
        // Only a page that bypasses the bridge sends anything else.
        finish_reply(reply, false, invalid_message_text(e));
    }
    return TRUE;
}

// A page that goes to a "mailto:" address (the mail fallback of a form) would be replaced, and what is typed
// in it lost: the address goes to the opener instead, under the same permission and scope as the page's own
// open_url call, and the window stays where it is.
void open_mail_link(Window::Impl& self, const std::string& uri) {
    detail::HostCore& core = *self.core;
    const char* view_uri = webkit_web_view_get_uri(self.view);
    const std::string page = view_uri != nullptr ? view_uri : "";
    Invocation invocation;
    invocation.handle = core.handle();
    invocation.caller = Caller{self.label, self.label, page, is_app_url(page)};
    invocation.command = "plugin:opener|open_url";
    invocation.payload = Json{{"url", uri}};
    invocation.resolver = Resolver(invocation.command, [uri](bool ok, const Json& answer) {
        if (!ok) {
            log::get("versari")->warn("Could not open {}: {}", page_value(uri),
                                      answer.is_string() ? answer.get<std::string>() : answer.dump());
        }
    });
    core.dispatch(std::move(invocation));
}

// Only the app's own pages (and blank or inline frames) are shown in a window with the bridge.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    std::string_view uri = webkit_uri_request_get_uri(request);
    bool allowed =
        is_app_url(uri) || uri.starts_with("about:") || uri.starts_with("blob:") || uri.starts_with("data:");
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        allowed = popup_may_open(static_cast<Window::Impl*>(data)->popups, uri);
    if (!allowed) {
        log::get("versari")->warn("Refused to open {} in the window", page_value(uri));
        const bool mail = type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && uri.starts_with("mailto:");
        std::string address(uri);
        webkit_policy_decision_ignore(decision);
        if (mail) open_mail_link(*static_cast<Window::Impl*>(data), address);
        return TRUE;
    }
    return FALSE;
}

// A pop-up shares its opener's web process; WebKit would give it the opener's user content too (the bridge
// and the message handler, whose messages could not be told apart from the main page's), so it gets an empty
// set of its own (popup.h). Only the policy's addresses open, one pop-up at a time; links to other sites go
// to the system browser through the opener.
GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer data) {
    auto& self = *static_cast<Window::Impl*>(data);
    const std::string uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (!popup_may_open(self.popups, uri)) {
        log::get("versari")->warn("Refused a pop-up window for {}", page_value(uri));
        return nullptr;
    }
    if (self.popup && self.popup->open()) {
        log::get("versari")->warn("Refused a second pop-up window for {}", page_value(uri));
        return nullptr;
    }
    self.popup = std::make_unique<Popup>(view, GTK_WINDOW(self.window), self.popups);
    return GTK_WIDGET(self.popup->view());
}

// WebKit keeps cross-origin frames away from capture itself (their permissions policy), and its requests
// carry no frame or origin: the web view's address stands for the asker.
gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer data) {
    const auto& self = *static_cast<Window::Impl*>(data);
    const char* uri = webkit_web_view_get_uri(view);
    PermissionAsk ask{.window_label = self.label, .page_url = uri != nullptr ? uri : ""};
    if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
        auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
        ask.kind = PermissionKind::UserMedia;
        ask.audio = webkit_user_media_permission_is_for_audio_device(media) != FALSE;
        ask.video = webkit_user_media_permission_is_for_video_device(media) != FALSE;
        ask.display = webkit_user_media_permission_is_for_display_device(media) != FALSE;
    } else if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request)) {
        ask.kind = PermissionKind::DeviceInfo;
    }
    if (grant_permission(ask)) {
        webkit_permission_request_allow(request);
    } else {
        log::get("versari")->warn("Refused a {} permission request from {}", G_OBJECT_TYPE_NAME(request),
                                  uri != nullptr ? uri : "no page");
        webkit_permission_request_deny(request);
    }
    return TRUE;
}

// The page has unloaded (or closed itself): the window goes.
void on_view_close(WebKitWebView*, gpointer data) { static_cast<Window::Impl*>(data)->destroy(); }

// A close nobody held (the window plug-in holds it for a listening page): the page unloads first.
gboolean on_delete_unheld(GtkWidget*, GdkEvent*, gpointer data) {
    static_cast<Window::Impl*>(data)->begin_close();
    return TRUE;
}

void on_destroy(GtkWidget*, gpointer data) {
    auto* self = static_cast<Window::Impl*>(data);
    self->window = nullptr;
    self->view = nullptr;
    if (self->core->gui) self->core->gui->window_destroyed(self->owner);
}

GdkPixbuf* icon_pixbuf(const Icon& icon) {
    if (icon.width <= 0 || icon.height <= 0 ||
        icon.rgba.size() !=
            static_cast<std::size_t>(icon.width) * static_cast<std::size_t>(icon.height) * 4) {
        return nullptr;
    }
    GBytes* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height,
                                                  icon.width * 4);
    g_bytes_unref(bytes);
    return pixbuf;
}

void add_script(WebKitUserContentManager* content, const UserScript& script, const PopupPolicy& popups) {
    add_window_script(content, script.source, !script.top_frame_only, script.at_document_start, popups,
                      nullptr);
}

}  // namespace

std::unique_ptr<Window> create_window(detail::HostCore& core, WebKitWebContext* context,
                                      const WindowConfig& config) {
    auto impl = std::make_unique<Window::Impl>();
    impl->core = &core;
    impl->label = config.label;
    impl->popups = config.popups;

    auto content = adopt(webkit_user_content_manager_new());
    if (!webkit_user_content_manager_register_script_message_handler_with_reply(content.get(), "versari",
                                                                                kBridgeWorld)) {
        throw Error("cannot register the page's message handler");
    }
    add_window_script(content.get(), kRelayScript, true, true, config.popups, kBridgeWorld);
    add_script(content.get(), UserScript{kBridgeScript, true, true}, config.popups);
    for (const auto& plugin : core.plugins) {
        for (const auto& script : plugin->page_scripts()) add_script(content.get(), script, config.popups);
    }

    auto settings = adopt(webkit_settings_new());
    // A sign-in opens after the page has computed its challenge, by which time the click's user activation
    // has gone: scripted opening is allowed wherever pop-ups may open at all, and the policy says where to.
    webkit_settings_set_javascript_can_open_windows_automatically(
        settings.get(), config.popups.origins.empty() ? FALSE : TRUE);
    webkit_settings_set_enable_developer_extras(settings.get(), FALSE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings.get(), FALSE);
    webkit_settings_set_enable_media_stream(settings.get(), TRUE);

#ifdef VERSARI_AUTOMATION
    const gboolean automated = core.config.automation ? TRUE : FALSE;
    // Driven tests record from WebKit's generated microphone instead of a sound card.
    webkit_settings_set_enable_mock_capture_devices(settings.get(), automated);
#else
    const gboolean automated = FALSE;
#endif
    GtkWidget* view = GTK_WIDGET(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content.get(),
                     "settings", settings.get(), "is-controlled-by-automation", automated, nullptr));
    impl->view = WEBKIT_WEB_VIEW(view);
    impl->content = content.release();  // the view keeps its own reference; ours goes in ~Impl

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    impl->window = window;
    gtk_window_set_title(GTK_WINDOW(window), config.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), static_cast<int>(config.width),
                                static_cast<int>(config.height));
    if (config.min_width || config.min_height) {
        GdkGeometry geometry{};
        geometry.min_width = static_cast<int>(config.min_width.value_or(0));
        geometry.min_height = static_cast<int>(config.min_height.value_or(0));
        gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &geometry, GDK_HINT_MIN_SIZE);
    }
    gtk_window_set_decorated(GTK_WINDOW(window), config.decorations ? TRUE : FALSE);
    gtk_window_set_resizable(GTK_WINDOW(window), config.resizable ? TRUE : FALSE);
    if (GdkPixbuf* icon = icon_pixbuf(core.config.icon)) {
        gtk_window_set_icon(GTK_WINDOW(window), icon);
        g_object_unref(icon);
    }
    gtk_container_add(GTK_CONTAINER(window), view);

    Window::Impl* raw = impl.get();
    g_signal_connect(impl->content, "script-message-with-reply-received::versari", G_CALLBACK(on_message),
                     raw);
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), raw);
    g_signal_connect(view, "create", G_CALLBACK(on_create), raw);
    g_signal_connect(view, "permission-request", G_CALLBACK(on_permission_request), raw);
    g_signal_connect(view, "close", G_CALLBACK(on_view_close), raw);
    // After the plug-ins' handlers, which may hold the close for the page.
    g_signal_connect_after(window, "delete-event", G_CALLBACK(on_delete_unheld), raw);
    g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), raw);

    auto result = std::make_unique<Window>(std::move(impl));
    for (const auto& plugin : core.plugins) plugin->window_created(*result);
    gtk_widget_show_all(window);
    std::string url = config.url;
    if (!url.starts_with("versari:"))
        url = std::string(kAppOrigin) + "/" + (url.starts_with("/") ? url.substr(1) : url);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), url.c_str());
    return result;
}

}  // namespace gtk

Window::Impl::~Impl() {
    if (unload_bound != 0) g_source_remove(unload_bound);
    if (unload_wait) g_cancellable_cancel(unload_wait.get());
    if (content != nullptr) {
        g_signal_handlers_disconnect_by_data(content, this);
        g_object_unref(content);
    }
    if (view != nullptr) g_signal_handlers_disconnect_by_data(view, this);
    if (window != nullptr) {
        g_signal_handlers_disconnect_by_data(window, this);
        gtk_widget_destroy(window);
    }
}

void Window::Impl::dispatch_event(std::string_view event, const Json& payload) {
    if (view == nullptr) return;
    const char* uri = webkit_web_view_get_uri(view);
    if (uri == nullptr || !is_app_url(uri)) return;
    std::string script = "window.__VERSARI_IPC_DISPATCH__ && window.__VERSARI_IPC_DISPATCH__(" +
                         gtk::json_text(std::string(event)) + ", " + gtk::json_text(payload) + ");";
    webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                        nullptr);
}

namespace {
// The page gets this long to run its unload listeners; a page stuck in one does not keep the application.
constexpr guint kUnloadBoundMs = 1500;

// WebKit's own close request gives a page 50 ms to answer and then closes it without its listeners, which a
// busy machine misses; so the page's listeners are run here and the window waits for them. What they stored
// travels to the network process on its own, and the session may close before it arrives (the mark was lost
// so under load); a question to the same store there, sent after it on the same way, answers only after it.
constexpr const char* kUnloadScript = R"JS(
window.dispatchEvent(new Event('beforeunload', { cancelable: true }));
try {
  await window.indexedDB.databases();
} catch (error) {
  // A page without the store has nothing on its way there.
}
)JS";

void on_page_unloaded(GObject* view, GAsyncResult* result, gpointer data) {
    GError* raw_error = nullptr;
    JSCValue* value =
        webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &raw_error);
    if (value != nullptr) g_object_unref(value);
    gtk::ErrorPtr error(raw_error);
    // Cancelled: the window has gone already, and `data` with it.
    if (error && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
    static_cast<Window::Impl*>(data)->finish_close();
}

gboolean on_unload_overdue(gpointer data) {
    auto* self = static_cast<Window::Impl*>(data);
    self->unload_bound = 0;
    log::get("versari")->warn("The page did not finish unloading within {} ms; closing the window without it",
                              kUnloadBoundMs);
    self->finish_close();
    return G_SOURCE_REMOVE;
}
}  // namespace

void Window::Impl::begin_close() {
    if (window == nullptr || closing) return;
    closing = true;
    unload_wait = gtk::adopt(g_cancellable_new());
    unload_bound = g_timeout_add(kUnloadBoundMs, on_unload_overdue, this);
    webkit_web_view_call_async_javascript_function(view, kUnloadScript, -1, nullptr, nullptr, nullptr,
                                                   unload_wait.get(), on_page_unloaded, this);
}

void Window::Impl::finish_close() {
    if (unload_bound != 0) {
        g_source_remove(unload_bound);
        unload_bound = 0;
    }
    if (unload_wait) g_cancellable_cancel(unload_wait.get());
    destroy();  // may end this Impl
}

void Window::Impl::destroy() {
    if (window != nullptr) gtk_widget_destroy(window);
}

Window::Window(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) { impl_->owner = this; }
Window::~Window() = default;

const std::string& Window::label() const { return impl_->label; }

void Window::add_user_script(const UserScript& script) {
    if (impl_->content == nullptr) return;
    gtk::add_window_script(impl_->content, script.source, !script.top_frame_only, script.at_document_start,
                           impl_->popups, nullptr);
}

namespace {
struct ScriptCall {
    Window::ScriptDone done;
};

void on_script_done(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<ScriptCall> call(static_cast<ScriptCall*>(data));
    GError* raw_error = nullptr;
    JSCValue* value =
        webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &raw_error);
    gtk::ErrorPtr error(raw_error);
    if (value == nullptr) {
        call->done(false, error ? error->message : "the script failed");
        return;
    }
    auto owned = gtk::adopt(value);
    std::string text = "null";
    if (!jsc_value_is_undefined(value)) {
        gchar* json = jsc_value_to_json(value, 0);
        if (json != nullptr) {
            text = json;
            g_free(json);
        }
    }
    call->done(true, text);
}
}  // namespace

void Window::run_script(const std::string& body, ScriptDone done) {
    if (impl_->view == nullptr) {
        done(false, "the window is closed");
        return;
    }
    auto call = std::make_unique<ScriptCall>(ScriptCall{std::move(done)});
    webkit_web_view_call_async_javascript_function(impl_->view, body.c_str(), -1, nullptr, nullptr, nullptr,
                                                   nullptr, on_script_done, call.release());
}

std::string Window::url() const {
    const char* uri = impl_->view ? webkit_web_view_get_uri(impl_->view) : nullptr;
    return uri ? uri : "";
}

void Window::load(const std::string& url) {
    if (impl_->view) webkit_web_view_load_uri(impl_->view, url.c_str());
}

void Window::close() {
    // As the window manager asks: through GDK's queue and the host's event handler, then delete-event, so
    // that a chooser in front is answered first and a page listening for close requests can hold it.
    GdkWindow* gdk = impl_->window != nullptr ? gtk_widget_get_window(impl_->window) : nullptr;
    if (gdk == nullptr) {
        if (impl_->window) gtk_window_close(GTK_WINDOW(impl_->window));
        return;
    }
    GdkEvent* event = gdk_event_new(GDK_DELETE);
    event->any.window = GDK_WINDOW(g_object_ref(gdk));
    event->any.send_event = TRUE;
    gdk_event_put(event);
    gdk_event_free(event);
}

void Window::destroy() { impl_->begin_close(); }

void Window::minimize() {
    if (impl_->window) gtk_window_iconify(GTK_WINDOW(impl_->window));
}

void Window::toggle_maximize() {
    if (!impl_->window) return;
    if (is_maximized()) {
        gtk_window_unmaximize(GTK_WINDOW(impl_->window));
    } else {
        gtk_window_maximize(GTK_WINDOW(impl_->window));
    }
}

bool Window::is_maximized() const {
    return impl_->window && gtk_window_is_maximized(GTK_WINDOW(impl_->window));
}

void* Window::gtk_window() const { return impl_->window; }
void* Window::web_view() const { return impl_->view; }

}  // namespace versari::fw
