#pragma once

// Events to the page: `emit(handle, "download-progress", payload)` from any thread; the page receives them
// through window.__VERSARI_IPC__.listen(name, fn) (ipc.h). Names are kebab-case; payloads any JSON value.

#include <string_view>

#include "versari/fw/handle.h"
#include "versari/fw/json.h"

namespace versari::fw {

inline void emit(const HostHandle& handle, std::string_view event, Json payload) {
    handle.emit(event, std::move(payload));
}

}  // namespace versari::fw
