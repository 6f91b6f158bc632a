/*
 * Starts a program with posix_spawn, drains its standard output through a pipe until end of file
 * or the deadline, then reaps it and loads its standard error from a temporary file. With standard
 * error in a file there is one pipe to drain, so a child that writes a lot of errors cannot block
 * on a second, full pipe. The ChildResult starts as a failure and is filled in along the way, so
 * an early return already reports exit code -1.
 */
#pragma once

// Runs a program for a test: extra environment, standard output captured, standard error kept in a file and
// read back, killed (by its own pid) when it overruns its time.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

extern char** environ;

namespace versari::testing {

struct ChildResult {
    int exit_code = -1;  // -1: killed or did not start
    bool timed_out = false;
    std::string out;
    std::string err;
};

inline ChildResult run_child(const std::string& program, const std::vector<std::string>& args,
                             const std::map<std::string, std::string>& env, std::chrono::seconds limit) {
    std::map<std::string, std::string> merged;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        // Splits at the first '=', so a value may hold more of them: "A=b=c" gives the key "A" and
        // the value "b=c".
        const auto eq = entry.find('=');
        if (eq != std::string::npos) merged[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    // Applied after the inherited variables, so the caller's value wins for a name present in
    // both.
    for (const auto& [k, v] : env) merged[k] = v;
    std::vector<std::string> env_text;
    for (const auto& [k, v] : merged) env_text.push_back(k + "=" + v);
    std::vector<char*> envp;
    // The pointers lead into env_text, so it must be complete before they are taken: a later
    // push_back could move the strings.
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> argv_text{program};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);

    ChildResult result;
    int pipe_fds[2];
    // Close-on-exec drops both pipe ends in the child. The copy made by dup2 lacks the flag, which
    // leaves standard output as the child's writing end.
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    static int serial = 0;
    const std::string err_path =
        std::filesystem::temp_directory_path() /
        ("versari-child-" + std::to_string(::getpid()) + "-" + std::to_string(++serial));
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[1]);
    if (rc != 0) {
        ::close(pipe_fds[0]);
        return result;
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    char buf[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result.timed_out = true;
            ::kill(pid, SIGKILL);
            break;
        }
        pollfd p{pipe_fds[0], POLLIN, 0};
        // Waits in slices of at most 500 ms and then looks at the deadline again: with 1200 ms
        // left and a silent child, the slices are about 500, 500 and 200 ms.
        if (::poll(&p, 1, static_cast<int>(std::min<long>(left.count(), 500))) <= 0) continue;
        const ssize_t n = ::read(pipe_fds[0], buf, sizeof buf);
        if (n <= 0) break;
        result.out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(pipe_fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child ended by a signal has no exit status and keeps -1, as does one that overran its
    // time.
    if (!result.timed_out && WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
    {
        std::ifstream in(err_path, std::ios::binary);
        result.err.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::filesystem::remove(err_path);
    return result;
}

}  // namespace versari::testing
