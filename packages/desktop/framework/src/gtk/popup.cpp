/*
 * Puts a related web view in a toplevel of its own and limits where it can navigate. The
 * predicates judge an address by normalized origin or by the return page's text, and
 * on_decide_policy applies them to navigation and new-window decisions. Signal handlers receive
 * the Popup as a raw pointer, so it must stay at its address and disconnect them before it goes. A
 * non-null window_ marks the pop-up as open; once the widget is destroyed, the object remains as
 * an empty shell.
 */
#include "gtk/popup.h"

#include <optional>
#include <utility>

#include "gtk/gobject_ptr.h"
#include "versari/fw/error.h"
#include "versari/fw/plugins/log.h"
#include "versari/fw/scheme.h"

namespace versari::fw::gtk {
namespace {

// "scheme://host[:port]" of an http(s) address, the port only where it is not the scheme's own.
std::optional<std::string> http_origin(std::string_view uri) {
    GUri* parsed = g_uri_parse(std::string(uri).c_str(), G_URI_FLAGS_NONE, nullptr);
    if (parsed == nullptr) return std::nullopt;
    const std::string scheme = g_uri_get_scheme(parsed);
    const char* raw_host = g_uri_get_host(parsed);
    const int port = g_uri_get_port(parsed);
    // Copied before the unref below, since raw_host points into the parsed URI.
    std::string host = raw_host != nullptr ? raw_host : "";
    g_uri_unref(parsed);
    if ((scheme != "http" && scheme != "https") || host.empty()) return std::nullopt;
    for (char& c : host) c = static_cast<char>(g_ascii_tolower(c));
    if (host.find(':') != std::string::npos) host = "[" + host + "]";
    std::string origin = scheme + "://" + host;
    const int own_port = scheme == "http" ? 80 : 443;
    if (port != -1 && port != own_port) origin += ":" + std::to_string(port);
    return origin;
}

}  // namespace

bool popup_return_page(const PopupPolicy& policy, std::string_view uri) {
    // The text before the first "?" or "#" must equal return_url exactly, so a trailing slash or
    // different letter case does not match. An empty return_url matches nothing.
    return !policy.return_url.empty() && is_app_url(uri) &&
           uri.substr(0, uri.find_first_of("?#")) == policy.return_url;
}

bool popup_may_open(const PopupPolicy& policy, std::string_view uri) {
    const auto origin = http_origin(uri);
    if (!origin) return false;
    for (const auto& allowed : policy.origins) {
        // Both sides are normalized, so an entry may carry a path or capitals. One that does not
        // parse yields nullopt and cannot equal the engaged origin.
        if (http_origin(allowed) == origin) return true;
    }
    return false;
}

bool popup_may_show(const PopupPolicy& policy, std::string_view uri) {
    return uri == "about:blank" || popup_return_page(policy, uri) || popup_may_open(policy, uri);
}

Popup::Popup(WebKitWebView* opener, GtkWindow* parent, PopupPolicy policy) : policy_(std::move(policy)) {
    auto settings = adopt(webkit_settings_new());
    webkit_settings_set_javascript_can_open_windows_automatically(settings.get(), FALSE);
    webkit_settings_set_enable_developer_extras(settings.get(), FALSE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings.get(), FALSE);
    webkit_settings_set_enable_media_stream(settings.get(), FALSE);
    // The related view shares its opener's web process, context and user content, and is driven when its
    // opener is (WebKit refuses to be told so again).
    GtkWidget* view = GTK_WIDGET(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", opener, "settings", settings.get(), nullptr));
    view_ = WEBKIT_WEB_VIEW(view);

    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window_), policy_.width, policy_.height);
    if (parent != nullptr) {
        gtk_window_set_transient_for(GTK_WINDOW(window_), parent);
        gtk_window_set_destroy_with_parent(GTK_WINDOW(window_), TRUE);
    }
    // The container takes over the view's floating reference, so destroying the window releases
    // the view too.
    gtk_container_add(GTK_CONTAINER(window_), view);

    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), this);
    // A pop-up of the pop-up is never opened.
    g_signal_connect(view, "create",
                     G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction* action, gpointer) -> GtkWidget* {
                         WebKitURIRequest* request = webkit_navigation_action_get_request(action);
                         log::get("versari")->warn("Refused a pop-up of the pop-up for {}",
                                                   page_value(webkit_uri_request_get_uri(request)));
                         // With no view returned, the script's window.open() gets null.
                         return nullptr;
                     }),
                     nullptr);
    g_signal_connect(view, "permission-request",
                     G_CALLBACK(+[](WebKitWebView*, WebKitPermissionRequest* request, gpointer) -> gboolean {
                         webkit_permission_request_deny(request);
                         return TRUE;
                     }),
                     nullptr);
    g_signal_connect(view, "ready-to-show", G_CALLBACK(on_ready), this);
    g_signal_connect(view, "close", G_CALLBACK(on_close), this);
    g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
}

Popup::~Popup() {
    // The user, the page or the parent may have destroyed the window already; view_ is null then
    // as well.
    if (window_ == nullptr) return;
    // Disconnecting comes first so that the destruction below cannot call back into this object.
    g_signal_handlers_disconnect_by_data(view_, this);
    g_signal_handlers_disconnect_by_data(window_, this);
    gtk_widget_destroy(window_);
}

// The pop-up goes only to the policy's pages. WebKit refuses an http redirect into the app's scheme (and
// shows its error page instead), so a redirect to the return page is taken over: the pop-up loads it itself,
// and the page still has its opener.
gboolean Popup::on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type, gpointer data) {
    auto* self = static_cast<Popup*>(data);
    // A response decision is not a navigation decision, so the cast below would not fit it; FALSE
    // leaves it to WebKit.
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const std::string uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // A new-window request is refused even for an address the policy lists.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION || !popup_may_show(self->policy_, uri)) {
        log::get("versari")->warn("Refused to open {} in the pop-up", page_value(uri));
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    // The first decision for the return page stores its full address, drops the navigation and
    // loads it afresh. That load arrives here again with the same address, falls through and is
    // allowed. The address must be stored before the load, or each load would be replaced by
    // another without end.
    if (popup_return_page(self->policy_, uri) && uri != self->loading_return_) {
        self->loading_return_ = uri;
        webkit_policy_decision_ignore(decision);
        webkit_web_view_load_uri(view, uri.c_str());
        return TRUE;
    }
    // Cleared so that a later visit to the same return address is taken over again.
    self->loading_return_.clear();
    return FALSE;
}

void Popup::on_ready(WebKitWebView*, gpointer data) {
    auto* self = static_cast<Popup*>(data);
    if (self->window_ != nullptr) gtk_widget_show_all(self->window_);
}

void Popup::on_close(WebKitWebView*, gpointer data) {
    auto* self = static_cast<Popup*>(data);
    // Destroying the window emits "destroy", which runs on_destroy and clears both pointers.
    if (self->window_ != nullptr) gtk_widget_destroy(self->window_);
}

void Popup::on_destroy(GtkWidget*, gpointer data) {
    auto* self = static_cast<Popup*>(data);
    self->window_ = nullptr;
    self->view_ = nullptr;
}

}  // namespace versari::fw::gtk
