/*
 * The constructor binds, listens and reads back the port before it starts the thread, so a client
 * can connect as soon as the object exists. The thread then serves one connection at a time: it
 * reads the request head, counts it, answers and closes. The request count is atomic because the
 * test reads it while the thread adds to it; the port is settled before the thread starts.
 */
#pragma once

// A small HTTP server on 127.0.0.1 for tests: answers every request with 200, a short text and CORS headers
// that admit any origin, and counts the requests it saw. Runs on its own thread until destroyed.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>

namespace versari::testing {

class LoopbackServer {
  public:
    LoopbackServer() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd_ < 0) throw std::runtime_error("socket failed");
        // The zeroed address leaves the port at 0, which lets the system pick a free one;
        // getsockname then tells which.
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
    // The join comes before the close because the thread polls and accepts on this descriptor
    // until it ends. An idle thread notices the stop within about 100 ms, one waiting for a silent
    // client after up to 2 seconds.
    ~LoopbackServer() {
        thread_.request_stop();
        thread_.join();
        ::close(fd_);
    }
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    int port() const { return port_; }
    std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
    int requests() const { return requests_.load(); }

  private:
    void serve(const std::stop_token& stop) {
        while (!stop.stop_requested()) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            std::string request;
            char buf[4096];
            // Reads up to the blank line that ends the headers and does not wait for a body. A
            // client that closes early or stays silent for 2 seconds still gets the answer and is
            // counted.
            while (request.find("\r\n\r\n") == std::string::npos) {
                pollfd c{client, POLLIN, 0};
                if (::poll(&c, 1, 2000) <= 0) break;
                const ssize_t n = ::read(client, buf, sizeof buf);
                if (n <= 0) break;
                request.append(buf, static_cast<std::size_t>(n));
            }
            // Counted before the answer is written, so a client that has received its answer finds
            // its own request in the count.
            ++requests_;
            const std::string body = "pong";
            const std::string response =
                "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nAccess-Control-Allow-Origin: *\r\n"
                "Access-Control-Allow-Headers: *\r\nContent-Length: " +
                std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
            [[maybe_unused]] const ssize_t written = ::write(client, response.data(), response.size());
            ::close(client);
        }
    }

    int fd_ = -1;
    int port_ = 0;
    std::atomic<int> requests_{0};
    std::jthread thread_;
};

}  // namespace versari::testing
