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

namespace versari::fw {

class Error : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class CommandError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace versari::fw
