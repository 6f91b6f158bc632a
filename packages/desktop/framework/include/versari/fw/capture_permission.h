#pragma once

// Which of the page's permission requests the host grants: the microphone, and the device list that names its
// inputs, for the main window's own page only. Kept apart from WebKit so the rule can be read and tested on
// its own; the window builds the request from WebKit's and applies the answer.

#include <string_view>

namespace versari::fw {

enum class PermissionKind {
    UserMedia,   // getUserMedia and getDisplayMedia
    DeviceInfo,  // enumerateDevices with device names
    Other,       // geolocation, notifications, pointer lock, ...
};

struct PermissionAsk {
    PermissionKind kind = PermissionKind::Other;
    bool audio = false;    // user media: a microphone is asked for
    bool video = false;    // user media: a camera is asked for
    bool display = false;  // user media: the screen or a window is asked for
    std::string_view window_label;
    std::string_view page_url;  // the web view's address; empty when it has none
};

// Audio-only capture and the device list, asked by window "main" while it shows the app's page; nothing else.
bool grant_permission(const PermissionAsk& ask);

}  // namespace versari::fw
