#pragma once

// A short-lived thread with a chosen stack size, joined at once (the start-up builds its context this way).

#include <cstddef>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace versari::fw {

// Runs `body` on a new thread named `name` with `stack_size` bytes of stack and waits for it. Throws
// fw::Error with the system's text when the thread cannot be started. An exception escaping `body` is
// reported as a panic on that thread; the result is then nullopt.
template <class T>
std::optional<T> run_on_thread(const std::string& name, std::size_t stack_size, std::function<T()> body);

namespace detail {
// false when the body ended by an exception (already reported).
bool run_on_thread_erased(const std::string& name, std::size_t stack_size, const std::function<void()>& body);
}  // namespace detail

template <class T>
std::optional<T> run_on_thread(const std::string& name, std::size_t stack_size, std::function<T()> body) {
    std::optional<T> result;
    if (!detail::run_on_thread_erased(name, stack_size, [&] { result.emplace(body()); })) return std::nullopt;
    return result;
}

}  // namespace versari::fw
