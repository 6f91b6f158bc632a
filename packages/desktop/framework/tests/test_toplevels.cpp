// Closing all windows but one, as a restart does. Skips without DISPLAY (scripts/test runs ctest under
// xvfb-run).

#include <gtk/gtk.h>

#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include "gtk/toplevels.h"

namespace versari::fw::gtk {
namespace {

// Counts GTK's and GLib's criticals and warnings: a cast of a freed window is one.
struct Complaints {
    Complaints() {
        handler = g_log_set_handler(
            nullptr, static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING),
            [](const gchar*, GLogLevelFlags, const gchar*, gpointer count) { ++*static_cast<int*>(count); },
            &count);
        for (const char* domain : {"Gtk", "GLib-GObject", "GLib"}) {
            handlers.push_back(
                {domain, g_log_set_handler(
                             domain, static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING),
                             [](const gchar*, GLogLevelFlags, const gchar*, gpointer count) {
                                 ++*static_cast<int*>(count);
                             },
                             &count)});
        }
    }
    ~Complaints() {
        g_log_remove_handler(nullptr, handler);
        for (const auto& [domain, id] : handlers) g_log_remove_handler(domain, id);
    }
    Complaints(const Complaints&) = delete;
    Complaints& operator=(const Complaints&) = delete;

    int count = 0;
    guint handler = 0;
    std::vector<std::pair<const char*, guint>> handlers;
};

int normal_toplevels() {
    int count = 0;
    GList* listed = gtk_window_list_toplevels();
    for (GList* w = listed; w != nullptr; w = w->next) {
        if (gtk_window_get_window_type(GTK_WINDOW(w->data)) == GTK_WINDOW_TOPLEVEL) ++count;
    }
    g_list_free(listed);
    return count;
}

// A window that goes with its parent, made before or after that parent, so that whatever order GTK lists
// them in, one parent is met before its child.
GtkWidget* child_of(GtkWidget* parent) {
    GtkWidget* child = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_transient_for(GTK_WINDOW(child), GTK_WINDOW(parent));
    gtk_window_set_destroy_with_parent(GTK_WINDOW(child), TRUE);
    return child;
}

TEST(Toplevels, AllButTheKeptOneGoAndNoneIsTouchedAfterItWent) {
    if (std::getenv("DISPLAY") == nullptr || *std::getenv("DISPLAY") == '\0') {
        GTEST_SKIP() << "needs a display: run under xvfb-run (scripts/test does)";
    }
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    GtkWidget* kept = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    g_object_ref_sink(kept);

    GtkWidget* first = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    child_of(first);
    GtkWidget* late_child = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWidget* second = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_transient_for(GTK_WINDOW(late_child), GTK_WINDOW(second));
    gtk_window_set_destroy_with_parent(GTK_WINDOW(late_child), TRUE);
    // A chooser open over the kept window, as the page's Save dialog is.
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
        "Save", GTK_WINDOW(kept), GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", "_Cancel");
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    gtk_widget_show(kept);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
    while (gtk_events_pending()) gtk_main_iteration();
    ASSERT_GE(normal_toplevels(), 6);

    {
        const Complaints complaints;
        destroy_toplevels_except(kept);
        while (gtk_events_pending()) gtk_main_iteration();
        EXPECT_EQ(complaints.count, 0);
    }
    EXPECT_EQ(normal_toplevels(), 1);

    g_object_unref(chooser);
    gtk_widget_destroy(kept);
    g_object_unref(kept);
}

}  // namespace
}  // namespace versari::fw::gtk
