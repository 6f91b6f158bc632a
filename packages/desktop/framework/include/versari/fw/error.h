#pragma once

// The two kinds of failure the framework distinguishes.
//
// - `Error`: a framework operation failed (a folder cannot be resolved, a plug-in cannot start). Its text is
// the
//   framework's error text, e.g. "unknown path".
// - `CommandError`: a command failed in a way it expected; the page's call is rejected with exactly `what()`.
//   Any other exception that leaves a command is unexpected: it is reported as a panic and the call is
//   rejected with "Command {} failed unexpectedly: {}".

#include <stdexcept>
#include <string>
#include <string_view>

namespace versari::fw {

class Error : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class CommandError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A value the page gave, as an error text or a log line may hold it: control characters escaped ("\0",
// "\n", "\u001b"), so that it is never cut short or starts a line of its own, and cut after 200 characters
// ("… (N bytes)"), so that a page's megabytes never come back to it.
std::string page_value(std::string_view text);

}  // namespace versari::fw
