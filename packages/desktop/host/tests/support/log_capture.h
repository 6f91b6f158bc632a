#pragma once

#include <memory>
#include <sstream>
#include <string>

#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

namespace versari::testing {

// Captures log lines for the duration of a test, in the given pattern ("logger level message" by default).
class LogCapture {
  public:
    explicit LogCapture(const char* pattern = "%n %l %v") : previous_(spdlog::default_logger()) {
        auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(out_);
        sink->set_pattern(pattern);
        spdlog::set_default_logger(std::make_shared<spdlog::logger>("versari", sink));
    }
    ~LogCapture() { spdlog::set_default_logger(previous_); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::string text() const { return out_.str(); }

  private:
    std::ostringstream out_;
    std::shared_ptr<spdlog::logger> previous_;
};

}  // namespace versari::testing
