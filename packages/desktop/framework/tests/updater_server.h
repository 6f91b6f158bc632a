#pragma once

// An HTTP server on 127.0.0.1 for the updater's and the model download's tests: answers every request
// with a set status and body (or holds it unanswered, to run into a time-out), or with what a route gives
// for the request's target, each connection on its own thread; records the request targets it saw.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace versari::fw::testing {

class UpdateServer {
  public:
    struct Reply {
        int status = 200;
        std::string body;
        bool hold = false;       // never answer
        bool no_length = false;  // no Content-Length: the body ends when the connection closes
        std::size_t cut_at = std::string::npos;   // send only this much of the body, then close...
        bool hold_after_cut = false;              // ...or keep the connection open without sending more
        std::string location = {};                // a Location header (a path on this server)
        std::size_t pace_bytes = 0;               // send the body in pieces of this size...
        std::chrono::milliseconds pace_delay{0};  // ...with this pause before each
        bool endless = false;                     // zeros after the body until the client lets go
        bool chunked_trailer = false;             // chunked (one chunk a piece), and a trailer at the end
        std::string content_type = "application/json";
        std::string extra_header = {};  // one more header line, as it stands (no line end)
    };
    using Route = std::function<Reply(const std::string& target)>;

    explicit UpdateServer(Reply reply) : UpdateServer(Route([reply](const std::string&) { return reply; })) {}
    explicit UpdateServer(Route route) : route_(std::move(route)) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd_ < 0) throw std::runtime_error("socket failed");
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd_, 16) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
            ::close(fd_);
            throw std::runtime_error("cannot listen on loopback");
        }
        port_ = ntohs(addr.sin_port);
        thread_ = std::jthread([this](std::stop_token stop) { serve(stop); });
    }
    ~UpdateServer() {
        thread_.request_stop();
        thread_.join();
        ::close(fd_);
    }
    UpdateServer(const UpdateServer&) = delete;
    UpdateServer& operator=(const UpdateServer&) = delete;

    std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::vector<std::string> targets() const {
        std::lock_guard lock(mutex_);
        return targets_;
    }

  private:
    void serve(const std::stop_token& stop) {
        std::vector<std::jthread> connections;
        while (!stop.stop_requested()) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            connections.emplace_back([this, client](std::stop_token own) { answer(client, own); });
        }
        for (auto& connection : connections) connection.request_stop();
    }

    static bool send_all(int client, const char* data, std::size_t size) {
        while (size > 0) {
            const ssize_t n = ::send(client, data, size, MSG_NOSIGNAL);
            if (n <= 0) return false;
            data += n;
            size -= static_cast<std::size_t>(n);
        }
        return true;
    }

    static void hold(const std::stop_token& stop) {
        while (!stop.stop_requested()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    void answer(int client, const std::stop_token& stop) {
        std::string request;
        char buf[4096];
        while (request.find("\r\n\r\n") == std::string::npos) {
            pollfd c{client, POLLIN, 0};
            if (::poll(&c, 1, 2000) <= 0) break;
            const ssize_t n = ::read(client, buf, sizeof buf);
            if (n <= 0) break;
            request.append(buf, static_cast<std::size_t>(n));
        }
        const std::size_t start = request.find(' ') + 1;
        const std::string target = request.substr(start, request.find(' ', start) - start);
        {
            std::lock_guard lock(mutex_);
            targets_.push_back(target);
        }
        const Reply reply = route_(target);
        if (reply.hold) {
            hold(stop);
            ::close(client);
            return;
        }
        const bool empty = reply.status == 204;
        std::string head =
            "HTTP/1.1 " + std::to_string(reply.status) + " X\r\nContent-Type: " + reply.content_type + "\r\n";
        if (reply.chunked_trailer) head += "Transfer-Encoding: chunked\r\nTrailer: X-Checksum\r\n";
        if (!reply.no_length && !reply.endless && !reply.chunked_trailer)
            head += "Content-Length: " + std::to_string(empty ? 0 : reply.body.size()) + "\r\n";
        if (!reply.location.empty()) head += "Location: " + reply.location + "\r\n";
        if (!reply.extra_header.empty()) head += reply.extra_header + "\r\n";
        head += "Connection: close\r\n\r\n";
        const std::string body = empty ? "" : reply.body.substr(0, reply.cut_at);
        bool open = send_all(client, head.data(), head.size());
        if (reply.chunked_trailer) {
            const std::size_t chunk_size = reply.pace_bytes > 0 ? reply.pace_bytes : 64 * 1024;
            for (std::size_t at = 0; open && at < body.size() && !stop.stop_requested(); at += chunk_size) {
                if (reply.pace_delay.count() > 0) std::this_thread::sleep_for(reply.pace_delay);
                const std::size_t n = std::min(chunk_size, body.size() - at);
                char size[32];
                std::snprintf(size, sizeof size, "%zx\r\n", n);
                const std::string chunk = size + body.substr(at, n) + "\r\n";
                open = send_all(client, chunk.data(), chunk.size());
            }
            const std::string end = "0\r\nX-Checksum: sent-after-the-body\r\n\r\n";
            if (open) send_all(client, end.data(), end.size());
            ::close(client);
            return;
        }
        const std::size_t piece = reply.pace_bytes > 0 ? reply.pace_bytes : body.size();
        for (std::size_t at = 0; open && at < body.size() && !stop.stop_requested(); at += piece) {
            if (reply.pace_delay.count() > 0) std::this_thread::sleep_for(reply.pace_delay);
            open = send_all(client, body.data() + at, std::min(piece, body.size() - at));
        }
        if (reply.endless) {
            const std::string zeros(64 * 1024, '\0');
            while (open && !stop.stop_requested()) open = send_all(client, zeros.data(), zeros.size());
        }
        if (reply.hold_after_cut) hold(stop);
        ::close(client);
    }

    Route route_;
    int fd_ = -1;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::vector<std::string> targets_;
    std::jthread thread_;
};

}  // namespace versari::fw::testing
