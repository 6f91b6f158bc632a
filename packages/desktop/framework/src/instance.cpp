#include "versari/fw/instance.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <gio/gunixsocketaddress.h>
#include <gtk/gtk.h>
#include <sys/file.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "versari/fw/plugins/log.h"
#include "versari/fw/unique_fd.h"

namespace versari::fw::instance {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPresented = "presented\n";
constexpr std::string_view kNoWindow = "starting\n";

template <typename T>
struct GObjectUnref {
    void operator()(T* object) const {
        if (object != nullptr) g_object_unref(object);
    }
};
template <typename T>
using GPtr = std::unique_ptr<T, GObjectUnref<T>>;

struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

// A name in the abstract namespace, the same for every start on `data_dir`.
std::string abstract_address(const fs::path& data_dir) {
    gchar* digest = g_compute_checksum_for_string(G_CHECKSUM_SHA256, data_dir.c_str(), -1);
    std::string name = std::string(1, '\0') + "versari-instance-" + std::string(digest, 32);
    g_free(digest);
    return name;
}

GPtr<GSocketAddress> address_of(const std::string& address) {
    const bool abstract = !address.empty() && address.front() == '\0';
    const std::string name = abstract ? address.substr(1) : address;
    return GPtr<GSocketAddress>(g_unix_socket_address_new_with_type(
        name.data(), static_cast<gint>(name.size()),
        abstract ? G_UNIX_SOCKET_ADDRESS_ABSTRACT : G_UNIX_SOCKET_ADDRESS_PATH));
}

// Brings the first visible top-level window to the front; false when there is none yet.
bool present_window() {
    bool presented = false;
    GList* windows = gtk_window_list_toplevels();
    for (GList* w = windows; w != nullptr && !presented; w = w->next) {
        GtkWindow* window = GTK_WINDOW(w->data);
        if (gtk_window_get_window_type(window) == GTK_WINDOW_TOPLEVEL &&
            gtk_widget_get_visible(GTK_WIDGET(window))) {
            gtk_window_present(window);
            presented = true;
        }
    }
    g_list_free(windows);
    return presented;
}

// Runs on the main loop: a connection is the request, the answer says whether a window came forward.
gboolean on_incoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer) {
    const bool presented = present_window();
    const std::string_view answer = presented ? kPresented : kNoWindow;
    // A few bytes into a fresh local socket's buffer: this write does not wait on the peer.
    g_output_stream_write_all(g_io_stream_get_output_stream(G_IO_STREAM(connection)), answer.data(),
                              answer.size(), nullptr, nullptr, nullptr);
    if (presented && log::enabled(log::Level::Info)) {
        log::get("versari")->info("A second start brought the window to the front.");
    }
    return TRUE;
}

class HeldInstance final : public Instance {
  public:
    HeldInstance(int lock, GPtr<GSocketService> service) : lock_(lock), service_(std::move(service)) {}
    ~HeldInstance() override {
        if (service_) g_socket_service_stop(service_.get());
    }

  private:
    UniqueFd lock_;
    GPtr<GSocketService> service_;
};

GPtr<GSocketService> listen(const std::string& address, std::string& message) {
    // Only the lock's holder gets here with a file: a socket file left by an instance that crashed is stale.
    if (address.front() != '\0') ::unlink(address.c_str());
    GPtr<GSocketService> service(g_socket_service_new());
    GError* raw = nullptr;
    const GPtr<GSocketAddress> where = address_of(address);
    if (!g_socket_listener_add_address(G_SOCKET_LISTENER(service.get()), where.get(), G_SOCKET_TYPE_STREAM,
                                       G_SOCKET_PROTOCOL_DEFAULT, nullptr, nullptr, &raw)) {
        const ErrorPtr error(raw);
        message = std::string("A second start cannot reach this instance: ") + error->message;
        return nullptr;
    }
    g_signal_connect(service.get(), "incoming", G_CALLBACK(on_incoming), nullptr);
    g_socket_service_start(service.get());
    return service;
}

// Asks the running instance to present its window; the text a second start leaves with.
std::string ask_running(const std::string& address) {
    const GPtr<GSocketClient> client(g_socket_client_new());
    g_socket_client_set_timeout(client.get(), static_cast<guint>(kAnswerWait.count()));
    const GPtr<GSocketAddress> where = address_of(address);
    GError* raw = nullptr;
    const GPtr<GSocketConnection> connection(
        g_socket_client_connect(client.get(), G_SOCKET_CONNECTABLE(where.get()), nullptr, &raw));
    const std::string prefix = "Versari is already running with this data folder; ";
    if (!connection) {
        const ErrorPtr error(raw);
        return prefix + "it did not answer (" + error->message + "), so this start leaves it alone.";
    }
    char answer[32] = {};
    gsize read = 0;
    if (!g_input_stream_read_all(g_io_stream_get_input_stream(G_IO_STREAM(connection.get())), answer,
                                 sizeof answer - 1, &read, nullptr, &raw)) {
        const ErrorPtr error(raw);
        return prefix + "it did not answer (" + error->message + "), so this start leaves it alone.";
    }
    if (std::string_view(answer, read) == kPresented) return prefix + "its window was brought to the front.";
    return prefix + "it has no window yet, so this start leaves it alone.";
}

// Takes the lock without waiting; a restarted instance waits for its predecessor to let go.
bool take(int fd) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK || std::getenv(kRestartEnv) == nullptr) return false;
    const auto deadline = std::chrono::steady_clock::now() + kRestartWait;
    while (std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    }
    return false;
}

}  // namespace

std::string socket_address(const fs::path& data_dir) {
    const std::string file = (data_dir / kSocketFileName).string();
    if (file.size() < sizeof(sockaddr_un::sun_path)) return file;
    // Too long for a socket file: a name of the folder's digest, the same for every start on that folder.
    return abstract_address(data_dir);
}

Claim claim(const fs::path& data_dir) {
    std::error_code ignored;
    fs::create_directories(data_dir, ignored);
    // Close-on-exec: programs this instance starts (a restart, a browser) must not inherit the lock.
    const int fd = ::open((data_dir / kLockFileName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        // Without the lock, a name in the abstract namespace guards the folder: only one process can bind
        // it, and nothing is left behind to be stale. Every start that cannot open the lock meets it.
        const std::string why = std::strerror(errno);
        const std::string guard = abstract_address(data_dir);
        std::string unused;
        GPtr<GSocketService> service = listen(guard, unused);
        // A restarted instance waits for its predecessor to let go of the name, as of the lock.
        const auto deadline = std::chrono::steady_clock::now() + kRestartWait;
        while (!service && std::getenv(kRestartEnv) != nullptr &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            service = listen(guard, unused);
        }
        if (!service) return {nullptr, ask_running(guard)};
        return {std::make_unique<HeldInstance>(-1, std::move(service)),
                "The instance lock " + (data_dir / kLockFileName).string() + " cannot be opened (" + why +
                    "); a local socket keeps a second start off this data folder instead."};
    }
    if (!take(fd)) {
        ::close(fd);
        return {nullptr, ask_running(socket_address(data_dir))};
    }
    std::string message;
    GPtr<GSocketService> service = listen(socket_address(data_dir), message);
    return {std::make_unique<HeldInstance>(fd, std::move(service)), message};
}

}  // namespace versari::fw::instance
