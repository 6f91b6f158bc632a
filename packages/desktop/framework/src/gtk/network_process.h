#pragma once

// WebKit's network process of this host: the process that keeps the page's website data (local storage,
// IndexedDB, cookies) and writes it out when the web context that uses it is released.

#include <chrono>
#include <vector>

#include "versari/fw/unique_fd.h"

namespace versari::fw::gtk {

// The network processes among this process's children, each as a process descriptor (pidfd) that stays
// theirs however long they run. Empty where there is none, or where the system cannot tell.
std::vector<UniqueFd> network_processes();

// Runs the GLib loop of this thread until every one of `processes` has ended, or `bound` has passed; true
// when all ended.
bool wait_for_end(const std::vector<UniqueFd>& processes, std::chrono::milliseconds bound);

}  // namespace versari::fw::gtk
