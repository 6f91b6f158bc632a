/*
 * Lets WebDriver sessions drive the existing window. `allow_automation` hangs one Automation
 * record on the context's "automation-started" signal; when a session starts, that handler
 * describes the application to it and connects "create-web-view", which hands out the main view.
 * Both handlers share the same record.
 */
#include "gtk/automation.h"

#include <cstdio>
#include <memory>
#include <string>

#include "versari/fw/plugins/log.h"

namespace versari::fw::gtk {
namespace {

struct Automation {
    std::string name;
    std::string version;
    std::function<WebKitWebView*()> main_view;
};

// Runs as the closure's destroy notify, when the handler is disconnected or its context goes away.
void free_automation(gpointer data, GClosure*) {
    std::unique_ptr<Automation> owned(static_cast<Automation*>(data));
}

// The session's one browsing context is the existing window; a request for another one gets it again.
WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
    return static_cast<Automation*>(data)->main_view();
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    auto* automation = static_cast<Automation*>(data);
    unsigned major = 0;
    unsigned minor = 0;
    unsigned micro = 0;
    // Parts that do not parse keep their zero: "2.5" gives 2, 5, 0, and a suffix after the third
    // number is ignored.
    std::sscanf(automation->version.c_str(), "%u.%u.%u", &major, &minor, &micro);
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, automation->name.c_str());
    webkit_application_info_set_version(info, static_cast<guint64>(major), static_cast<guint64>(minor),
                                        static_cast<guint64>(micro));
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    // Connected without a destroy notify, since the session only borrows the record; freeing it
    // here as well would be a double free.
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), automation);
    log::get("versari")->info("Automation session {} started", webkit_automation_session_get_id(session));
}

}  // namespace

void allow_automation(WebKitWebContext* context, const AppConfig& config,
                      std::function<WebKitWebView*()> main_view) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    auto automation =
        std::make_unique<Automation>(Automation{config.product_name, config.version, std::move(main_view)});
    // Freed with the context's handler; the sessions it serves belong to the same context.
    g_signal_connect_data(context, "automation-started", G_CALLBACK(on_automation_started),
                          automation.release(), free_automation, GConnectFlags{});
}

}  // namespace versari::fw::gtk
