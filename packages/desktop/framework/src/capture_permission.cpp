/*
 * Grants a permission only to an app page in the window labelled "main": audio capture without
 * video or display, and device information; everything else is refused.
 */
#include "versari/fw/capture_permission.h"

#include "versari/fw/scheme.h"

namespace versari::fw {

bool grant_permission(const PermissionAsk& ask) {
    if (ask.window_label != "main" || !is_app_url(ask.page_url)) return false;
    switch (ask.kind) {
        case PermissionKind::UserMedia:
            return ask.audio && !ask.video && !ask.display;
        case PermissionKind::DeviceInfo:
            return true;
        case PermissionKind::Other:
            return false;
    }
    return false;
}

}  // namespace versari::fw
