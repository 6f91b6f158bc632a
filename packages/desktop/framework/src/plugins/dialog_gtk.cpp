// GTK's native choosers (the desktop portal where one runs) behind the FileDialogs interface.

#include <gtk/gtk.h>

#include "versari/fw/plugins/dialog.h"
#include "versari/fw/window.h"

namespace versari::fw::dialog {
namespace {

// The folder of the last choice, shared by the choosers of one dialogs object and their pending answers.
using LastFolder = std::shared_ptr<std::filesystem::path>;

struct Pending {
    GtkFileChooserNative* chooser;
    ChoiceDone done;
    LastFolder last;
    bool choosing_folder;
};

// A local file answers its path; an entry the desktop only has as an address (a remote place) its URI.
Choice chosen(GtkFileChooser* chooser) {
    GFile* file = gtk_file_chooser_get_file(chooser);
    if (file == nullptr) return std::nullopt;
    Choice choice;
    if (gchar* path = g_file_get_path(file)) {
        choice = FilePath(std::filesystem::path(path));
        g_free(path);
    } else if (gchar* uri = g_file_get_uri(file)) {
        choice = FilePath::url(uri);
        g_free(uri);
    }
    g_object_unref(file);
    return choice;
}

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
    std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
    Choice choice = response == GTK_RESPONSE_ACCEPT ? chosen(GTK_FILE_CHOOSER(dialog)) : std::nullopt;
    if (choice && choice->is_path()) {
        const std::filesystem::path path = choice->into_path();
        *pending->last = pending->choosing_folder ? path : path.parent_path();
    }
    auto done = std::move(pending->done);
    g_object_unref(pending->chooser);
    done(std::move(choice));
}

GtkWindow* parent_of(Window* parent) {
    return parent != nullptr ? GTK_WINDOW(parent->gtk_window()) : nullptr;
}

void show(GtkFileChooserNative* chooser, ChoiceDone done, const LastFolder& last, bool choosing_folder) {
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    // Without a folder of its own GTK opens in the process's working folder, which is nobody's place for
    // files.
    const std::filesystem::path folder =
        start_folder(*last, g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS), g_get_home_dir());
    if (!folder.empty()) gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), folder.c_str());
    auto pending = std::make_unique<Pending>(Pending{chooser, std::move(done), last, choosing_folder});
    g_signal_connect(chooser, "response", G_CALLBACK(on_response), pending.release());
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

class GtkDialogs final : public FileDialogs {
  public:
    void save_file(Window* parent, const SaveRequest& request, ChoiceDone done) override {
        GtkFileChooserNative* chooser =
            gtk_file_chooser_native_new(request.title.empty() ? "Save" : request.title.c_str(),
                                        parent_of(parent), GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", "_Cancel");
        gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(chooser), TRUE);
        gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), request.suggested_name.c_str());
        if (request.filter) {
            GtkFileFilter* filter = gtk_file_filter_new();
            gtk_file_filter_set_name(filter, request.filter->name.c_str());
            for (const auto& extension : request.filter->extensions) {
                gtk_file_filter_add_pattern(filter, ("*." + extension).c_str());
            }
            gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), filter);  // takes the filter
        }
        show(chooser, std::move(done), last_, false);
    }

    void pick_folder(Window* parent, const std::string& title, ChoiceDone done) override {
        GtkFileChooserNative* chooser =
            gtk_file_chooser_native_new(title.empty() ? "Choose a folder" : title.c_str(), parent_of(parent),
                                        GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Choose", "_Cancel");
        show(chooser, std::move(done), last_, true);
    }

  private:
    LastFolder last_ = std::make_shared<std::filesystem::path>();
};

}  // namespace

std::shared_ptr<FileDialogs> gtk_dialogs() { return std::make_shared<GtkDialogs>(); }

}  // namespace versari::fw::dialog
