#pragma once

// A pop-up of the window's page (a provider's sign-in): a related web view, so that `window.opener`,
// postMessage and `closed` work between the two, in a window of its own in front of the main one. WebKit
// gives a related view its opener's user content whatever content set it is made with, so the window's
// scripts skip pages that have an opener (window.cpp), and the host answers no call from the return page.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>
#include <string_view>

#include "versari/fw/config.h"

namespace versari::fw::gtk {

// Whether the page may open `uri` as a pop-up: only http(s) on one of the policy's origins.
bool popup_may_open(const PopupPolicy& policy, std::string_view uri);

// Whether `uri` is the policy's return page, with any query.
bool popup_return_page(const PopupPolicy& policy, std::string_view uri);

// Whether the pop-up may go to `uri`: the policy's origins, the return page and about:blank.
bool popup_may_show(const PopupPolicy& policy, std::string_view uri);

class Popup {
  public:
    // The view is made here; `view()` is what the opener's "create" handler hands WebKit. The window shows
    // once WebKit says the view is ready, and goes when its page closes, when the user closes it, or with
    // this.
    Popup(WebKitWebView* opener, GtkWindow* parent, PopupPolicy policy);
    ~Popup();
    Popup(const Popup&) = delete;
    Popup& operator=(const Popup&) = delete;

    WebKitWebView* view() const { return view_; }
    bool open() const { return window_ != nullptr; }

  private:
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType,
                                     gpointer);
    static void on_ready(WebKitWebView*, gpointer);
    static void on_close(WebKitWebView*, gpointer);
    static void on_destroy(GtkWidget*, gpointer);

    PopupPolicy policy_;
    GtkWidget* window_ = nullptr;  // owns the view; gone once destroyed
    WebKitWebView* view_ = nullptr;
    std::string loading_return_;  // the return page this pop-up is loading itself (see on_decide_policy)
};

}  // namespace versari::fw::gtk
