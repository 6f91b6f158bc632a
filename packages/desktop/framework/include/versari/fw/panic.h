#pragma once

// Panics: an exception or fatal error that escapes a task, a command, the event loop or `main`.
//
// A panic is reported once through the process-wide hook, which runs on the thread that panicked (possibly on
// several threads at once). The default hook prints one line to standard error. `main` takes the default with
// `take_hook()`, installs its own (which logs the record and then calls the previous one) with `set_hook()`.
//
// On the main thread, `install_terminate_handler()` turns an exception escaping `main` (or anything calling
// std::terminate) into a report followed by exit code 101.
//
//   throw_panic("unable to create thread with 8MiB stack");  // location of the call is kept

#include <exception>
#include <functional>
#include <optional>
#include <source_location>
#include <stdexcept>
#include <string>

namespace versari::fw::panic {

struct Location {
    std::string file;
    unsigned line = 0;
    unsigned column = 0;
};

struct PanicInfo {
    std::string message;               // empty when the panic carried no text
    std::optional<Location> location;  // where it was raised, else where it was caught
    std::string thread_name;
};

using Hook = std::function<void(const PanicInfo&)>;

// Removes the installed hook and returns it; the default hook is in place afterwards.
Hook take_hook();
void set_hook(Hook hook);

// Runs the installed hook for this panic.
void report(const PanicInfo& info);

// Reports an exception caught at `catch_site`. A `Panic` keeps the location where it was raised.
void report_exception(std::exception_ptr error,
                      std::source_location catch_site = std::source_location::current());

// Reports the exception and ends the process with exit code 101 (logs flushed first).
[[noreturn]] void abort_with(std::exception_ptr error,
                             std::source_location catch_site = std::source_location::current());

// A panic raised on purpose; carries the location of the raise.
class Panic : public std::runtime_error {
  public:
    Panic(const std::string& message, std::source_location where);
    const Location& location() const noexcept { return location_; }

  private:
    Location location_;
};

[[noreturn]] void throw_panic(const std::string& message,
                              std::source_location where = std::source_location::current());

// "panicked at {file}:{line}:{column}" followed, when there is a message, by ":\n" and the message.
std::string describe(const PanicInfo& info);

// The current thread's stack, one frame a line, demangled where possible.
std::string capture_backtrace();

// std::set_terminate: report the current exception (or "terminate called") as a panic, then exit 101.
void install_terminate_handler();

// Called before the process ends with 101 (the log plug-in flushes its files here).
void set_exit_flush(std::function<void()> flush);

// The name of the calling thread, as set by `set_thread_name` or the system.
std::string thread_name();
void set_thread_name(const std::string& name);

}  // namespace versari::fw::panic
