#pragma once

// An HTTP server on 127.0.0.1 for the updater's tests: answers every request with a set status and body
// (or holds it unanswered, to run into a time-out) and records the request targets it saw.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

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
        std::size_t cut_at = std::string::npos;  // send only this much of the body, then close...
        bool hold_after_cut = false;             // ...or keep the connection open without sending more
    };

    explicit UpdateServer(Reply reply) : reply_(std::move(reply)) {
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
        std::vector<int> held;
        while (!stop.stop_requested()) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            std::string request;
            char buf[4096];
            while (request.find("\r\n\r\n") == std::string::npos) {
                pollfd c{client, POLLIN, 0};
                if (::poll(&c, 1, 2000) <= 0) break;
                const ssize_t n = ::read(client, buf, sizeof buf);
                if (n <= 0) break;
                request.append(buf, static_cast<std::size_t>(n));
            }
            {
                const std::size_t start = request.find(' ') + 1;
                std::lock_guard lock(mutex_);
                targets_.push_back(request.substr(start, request.find(' ', start) - start));
            }
            if (reply_.hold) {
                held.push_back(client);
                continue;
            }
            const bool empty = reply_.status == 204;
            std::string head =
                "HTTP/1.1 " + std::to_string(reply_.status) + " X\r\nContent-Type: application/json\r\n";
            if (!reply_.no_length)
                head += "Content-Length: " + std::to_string(empty ? 0 : reply_.body.size()) + "\r\n";
            const std::string body = empty ? "" : reply_.body.substr(0, reply_.cut_at);
            const std::string response = head + "Connection: close\r\n\r\n" + body;
            [[maybe_unused]] const ssize_t written = ::write(client, response.data(), response.size());
            if (reply_.hold_after_cut) {
                held.push_back(client);
                continue;
            }
            ::close(client);
        }
        for (int client : held) ::close(client);
    }

    Reply reply_;
    int fd_ = -1;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::vector<std::string> targets_;
    std::jthread thread_;
};

}  // namespace versari::fw::testing
