#pragma once

#include <string>

namespace versari::models {

// "404 Not Found"; a code without a standard reason phrase: "599 <unknown status code>".
std::string status_text(long code);

}  // namespace versari::models
