// The host's answer to the page's permission requests, over requests built as WebKit's would read; WebKit
// itself asks the window with a few of these in the window tests (test_window.cpp).

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "versari/fw/capture_permission.h"

namespace fw = versari::fw;
using fw::PermissionKind;

namespace {

struct Case {
    // Becomes part of the test's name, so it must be unique in the list and hold only letters,
    // digits and underscores.
    std::string name;
    fw::PermissionAsk ask;
    bool granted;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Case;
// without it a failure would print the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

constexpr std::string_view kPage = "versari://localhost/index.html";

// The defaults describe the main window showing the app's own page, so a case that passes neither
// tests the kind of capture alone.
fw::PermissionAsk media(bool audio, bool video, bool display, std::string_view label = "main",
                        std::string_view url = kPage) {
    return {.kind = PermissionKind::UserMedia,
            .audio = audio,
            .video = video,
            .display = display,
            .window_label = label,
            .page_url = url};
}

// For asks other than user media; audio, video and display keep their default values.
fw::PermissionAsk of_kind(PermissionKind kind, std::string_view label = "main",
                          std::string_view url = kPage) {
    return {.kind = kind, .window_label = label, .page_url = url};
}

class CapturePermission : public ::testing::TestWithParam<Case> {};

TEST_P(CapturePermission, Answers) { EXPECT_EQ(fw::grant_permission(GetParam().ask), GetParam().granted); }

INSTANTIATE_TEST_SUITE_P(
    Requests, CapturePermission,
    ::testing::Values(
        Case{"microphone", media(true, false, false), true},
        Case{"device_list", of_kind(PermissionKind::DeviceInfo), true},
        Case{"microphone_at_the_root", media(true, false, false, "main", "versari://localhost"), true},
        Case{"camera", media(false, true, false), false},
        Case{"microphone_and_camera", media(true, true, false), false},
        Case{"screen", media(false, false, true), false},
        Case{"screen_with_its_sound", media(true, false, true), false},
        Case{"nothing_asked", media(false, false, false), false},
        Case{"other_kind", of_kind(PermissionKind::Other), false},
        Case{"microphone_from_another_window", media(true, false, false, "help"), false},
        Case{"device_list_from_another_window", of_kind(PermissionKind::DeviceInfo, "settings"), false},
        Case{"microphone_from_a_web_site", media(true, false, false, "main", "https://example.com/"), false},
        Case{"device_list_from_a_web_site",
             of_kind(PermissionKind::DeviceInfo, "main", "https://example.com/"), false},
        Case{"look_alike_host", media(true, false, false, "main", "versari://localhost.example.com/"), false},
        Case{"host_with_a_port", media(true, false, false, "main", "versari://localhost:8080/"), false},
        Case{"file_page", media(true, false, false, "main", "file:///tmp/index.html"), false},
        Case{"no_page", media(true, false, false, "main", ""), false}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
