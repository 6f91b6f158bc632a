#include "versari/fw/plugins/process.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "versari/fw/error.h"
#include "versari/fw/plugins/log.h"

namespace versari::fw::process {
namespace {

// The arguments this process was started with, as the kernel recorded them.
std::vector<std::string> own_arguments() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> out;
    std::string current;
    for (char c : all) {
        if (c == '\0') {
            out.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty()) out.push_back(current);
    return out;
}

class ProcessPlugin final : public Plugin {
  public:
    std::string_view name() const override { return "process"; }

    bool invoke(std::string_view command, Invocation& invocation) override {
        if (command != "restart") return false;
        run_sync(std::move(invocation), [](const Invocation&) -> Json {
            auto arguments = own_arguments();
            if (arguments.empty()) throw CommandError("Cannot restart: the process arguments are unknown");
            std::vector<char*> argv;
            for (auto& a : arguments) argv.push_back(a.data());
            argv.push_back(nullptr);
            log::flush();
            ::execv("/proc/self/exe", argv.data());
            throw CommandError(std::string("Cannot restart: ") + std::strerror(errno));
        });
        return true;
    }
};

}  // namespace

std::unique_ptr<Plugin> plugin() { return std::make_unique<ProcessPlugin>(); }

}  // namespace versari::fw::process
