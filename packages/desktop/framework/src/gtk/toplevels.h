#pragma once

// Closing every window of the process but one, as a restart does before this instance ends.

#include <gtk/gtk.h>

namespace versari::fw::gtk {

// Destroys every normal toplevel but `keep` (which may be null): dialogs, choosers among them, first, since
// their parents' destruction can take them along. Each window is held while the others go, so one that went
// with another is never touched after it is freed.
void destroy_toplevels_except(GtkWidget* keep);

}  // namespace versari::fw::gtk
