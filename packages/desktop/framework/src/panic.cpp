/*
 * Turns exceptions into a PanicInfo and passes it to one process-wide hook, which writes to stderr
 * by default. report_exception only reports and returns, whereas abort_with reports, flushes and
 * ends the process; the terminate handler sends uncaught exceptions down that second path. The
 * hook and the exit flush share one mutex, which is released before either of them is called.
 * Helpers for backtraces and thread names supply text for the reports.
 */
#include "versari/fw/panic.h"

#include <cxxabi.h>
#include <execinfo.h>
#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <utility>

namespace versari::fw::panic {
namespace {

// Builds the whole line before writing it with one call, for example "thread 'main' panicked at
// a.cpp:10:5: boom".
void default_hook(const PanicInfo& info) {
    std::string line =
        "thread '" + (info.thread_name.empty() ? std::string("<unnamed>") : info.thread_name) + "' panicked";
    if (info.location) {
        line += " at " + info.location->file + ":" + std::to_string(info.location->line) + ":" +
                std::to_string(info.location->column);
    }
    if (!info.message.empty()) line += ": " + info.message;
    line += "\n";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

// The hook is process-wide, as panics are; the mutex only guards swapping it.
struct Hooks {
    std::mutex mutex;
    // Held by shared_ptr so that a report can keep its hook alive while another thread installs a
    // new one.
    std::shared_ptr<const Hook> hook = std::make_shared<const Hook>(default_hook);
    std::function<void()> exit_flush;
};

Hooks& hooks() {
    static Hooks instance;
    return instance;
}

Location from(const std::source_location& where) {
    return Location{where.file_name(), static_cast<unsigned>(where.line()),
                    static_cast<unsigned>(where.column())};
}

PanicInfo info_for(std::exception_ptr error, const std::source_location& catch_site) {
    PanicInfo info;
    info.thread_name = thread_name();
    // The catch site is the fallback; a Panic replaces it below with the place it was thrown from.
    // Other exceptions carry no location. A null error keeps the catch site and an empty message.
    info.location = from(catch_site);
    if (!error) return info;
    try {
        std::rethrow_exception(error);
    } catch (const Panic& p) {
        info.message = p.what();
        info.location = p.location();
    } catch (const std::exception& e) {
        info.message = e.what();
    } catch (...) {
        info.message = "unknown exception";
    }
    return info;
}

std::string demangle(const std::string& frame) {
    // backtrace_symbols gives "binary(mangled+0x1f) [0xaddr]".
    auto open = frame.find('(');
    auto plus = frame.find('+', open == std::string::npos ? 0 : open);
    // Frames without a symbol, such as "app(+0x1f) [0x40]", have nothing between the parenthesis
    // and the plus and are returned unchanged.
    if (open == std::string::npos || plus == std::string::npos || plus == open + 1) return frame;
    // For "app(_Z3foov+0x1f) [0x40]", open is 3 and plus is 11, so the 7 characters "_Z3foov" are
    // cut out and the result reads "app(foo()+0x1f) [0x40]".
    std::string mangled = frame.substr(open + 1, plus - open - 1);
    int status = 0;
    // __cxa_demangle allocates its result with malloc, hence the release with free.
    std::unique_ptr<char, decltype(&std::free)> name(
        abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status), &std::free);
    if (status != 0 || !name) return frame;
    return frame.substr(0, open + 1) + name.get() + frame.substr(plus);
}

}  // namespace

Panic::Panic(const std::string& message, std::source_location where)
    : std::runtime_error(message), location_(from(where)) {}

void throw_panic(const std::string& message, std::source_location where) { throw Panic(message, where); }

// Puts the default hook back and returns a copy of the one that was installed, so a caller can
// wrap it and install the wrapper with set_hook.
Hook take_hook() {
    auto& h = hooks();
    std::lock_guard lock(h.mutex);
    auto previous = std::exchange(h.hook, std::make_shared<const Hook>(default_hook));
    return *previous;
}

void set_hook(Hook hook) {
    auto& h = hooks();
    std::lock_guard lock(h.mutex);
    h.hook = std::make_shared<const Hook>(std::move(hook));
}

void report(const PanicInfo& info) {
    // Copied under the lock and called outside it: the mutex is not recursive, so a hook that
    // calls set_hook or take_hook would otherwise deadlock.
    std::shared_ptr<const Hook> hook;
    {
        auto& h = hooks();
        std::lock_guard lock(h.mutex);
        hook = h.hook;
    }
    try {
        (*hook)(info);
    } catch (...) {
        // A failing hook must not turn one panic into a crash.
        default_hook(info);
    }
}

void report_exception(std::exception_ptr error, std::source_location catch_site) {
    report(info_for(std::move(error), catch_site));
}

void set_exit_flush(std::function<void()> flush) {
    auto& h = hooks();
    std::lock_guard lock(h.mutex);
    h.exit_flush = std::move(flush);
}

// The order matters: the report comes first so that the flush can still write out what the hook
// logged.
[[noreturn]] void abort_with(std::exception_ptr error, std::source_location catch_site) {
    report_exception(std::move(error), catch_site);
    std::function<void()> flush;
    {
        auto& h = hooks();
        std::lock_guard lock(h.mutex);
        flush = h.exit_flush;
    }
    if (flush) flush();
    // _Exit runs no destructors or atexit handlers and need not flush stdio, so open streams are
    // flushed here.
    std::fflush(nullptr);
    std::_Exit(101);
}

// Gives "panicked at a.cpp:10:5:" with the message on the next line; the line ends after the
// column when there is no message.
std::string describe(const PanicInfo& info) {
    std::string text = "panicked at ";
    if (info.location) {
        text += info.location->file + ":" + std::to_string(info.location->line) + ":" +
                std::to_string(info.location->column);
    } else {
        text += "<unknown>";
    }
    if (!info.message.empty()) text += ":\n" + info.message;
    return text;
}

std::string capture_backtrace() {
    void* frames[128];
    int count = ::backtrace(frames, 128);
    // backtrace_symbols returns one malloc block that holds the strings too, so freeing the array
    // frees them all. If it returns null, each frame is shown as "?".
    std::unique_ptr<char*, decltype(&std::free)> symbols(::backtrace_symbols(frames, count), &std::free);
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += "  " + std::to_string(i) + ": ";
        text += symbols ? demangle(symbols.get()[i]) : std::string("?");
        if (i + 1 < count) text += "\n";
    }
    return text;
}

void install_terminate_handler() {
    std::set_terminate([] {
        // Null when std::terminate was called directly and no exception is being handled; a
        // runtime_error then stands in so that the report has a message.
        auto error = std::current_exception();
        if (!error) {
            abort_with(
                std::make_exception_ptr(std::runtime_error("terminate called without an active exception")));
        }
        abort_with(error);
    });
}

std::string thread_name() {
    // On Linux the main thread's id equals the process id. It is answered here without asking for
    // the kernel's name, which for that thread is normally the program's.
    if (::gettid() == ::getpid()) return "main";
    char name[64] = {};
    if (pthread_getname_np(pthread_self(), name, sizeof name) != 0) return {};
    return name;
}

// pthread_setname_np refuses a longer name instead of shortening it, so it is cut first:
// "versari-worker-12" becomes "versari-worker-".
void set_thread_name(const std::string& name) {
    // The kernel keeps 15 characters.
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

}  // namespace versari::fw::panic
