#include "gtk/toplevels.h"

#include <vector>

namespace versari::fw::gtk {

void destroy_toplevels_except(GtkWidget* keep) {
    // The list holds no references: a window destroyed with its parent would be freed under it.
    GList* listed = gtk_window_list_toplevels();
    std::vector<GtkWidget*> dialogs;
    std::vector<GtkWidget*> others;
    for (GList* w = listed; w != nullptr; w = w->next) {
        GtkWidget* widget = GTK_WIDGET(w->data);
        if (widget == keep || gtk_window_get_window_type(GTK_WINDOW(widget)) != GTK_WINDOW_TOPLEVEL) continue;
        g_object_ref(widget);
        (GTK_IS_DIALOG(widget) ? dialogs : others).push_back(widget);
    }
    g_list_free(listed);
    for (auto* group : {&dialogs, &others}) {
        for (GtkWidget* widget : *group) {
            // Destroying a window twice is harmless while it is held; freeing it is left to the last unref.
            gtk_widget_destroy(widget);
            g_object_unref(widget);
        }
    }
}

}  // namespace versari::fw::gtk
