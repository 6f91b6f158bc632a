#include "main/run_record.h"

#include <unistd.h>

#include <fstream>
#include <system_error>

namespace versari::host {

bool begin_run_record(const std::filesystem::path& log_dir) {
    const std::filesystem::path marker = log_dir / kRunMarkerName;
    std::error_code error;
    const bool left_over = std::filesystem::exists(marker, error);
    // The process id, for whoever looks at a marker left behind.
    std::ofstream(marker, std::ios::trunc) << ::getpid() << '\n';
    return left_over;
}

void end_run_record(const std::filesystem::path& log_dir) {
    std::error_code error;
    std::filesystem::remove(log_dir / kRunMarkerName, error);
}

}  // namespace versari::host
