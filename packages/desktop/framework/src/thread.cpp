/*
 * Runs a callable on a new thread of a chosen stack size and blocks until it ends, reporting
 * failure as false.
 */
#include "versari/fw/thread.h"

#include <pthread.h>

#include <cstring>
#include <memory>

#include "versari/fw/error.h"
#include "versari/fw/panic.h"

namespace versari::fw::detail {
namespace {

struct Job {
    std::string name;
    const std::function<void()>* body;
    bool ok = false;
};

void* thread_main(void* arg) {
    auto* job = static_cast<Job*>(arg);
    panic::set_thread_name(job->name);
    try {
        (*job->body)();
        job->ok = true;
    } catch (...) {
        // An exception leaving a thread's start routine would end the process, so it stops here
        // and `ok` stays false.
        panic::report_exception(std::current_exception());
    }
    return nullptr;
}

struct Attr {
    pthread_attr_t attr{};
    Attr() { pthread_attr_init(&attr); }
    ~Attr() { pthread_attr_destroy(&attr); }
};

}  // namespace

bool run_on_thread_erased(const std::string& name, std::size_t stack_size,
                          const std::function<void()>& body) {
    Attr attr;
    // A size below PTHREAD_STACK_MIN fails here, before any thread exists.
    if (int rc = pthread_attr_setstacksize(&attr.attr, stack_size); rc != 0) throw Error(std::strerror(rc));
    Job job{name, &body};
    pthread_t thread{};
    if (int rc = pthread_create(&thread, &attr.attr, thread_main, &job); rc != 0)
        throw Error(std::strerror(rc));
    // The thread uses `job` and `body` by pointer, so both must outlive it; the join also makes
    // reading `ok` free of a race.
    pthread_join(thread, nullptr);
    return job.ok;
}

}  // namespace versari::fw::detail
