#pragma once

// The updater plug-in. Settings from the configuration's plugin_settings["updater"]:
// {"endpoints": [...], "pubkey": "<Base64 of a minisign public-key file>"}.
//
// Commands (plugin:updater|…):
//   check {timeout?: ms}               null, or {id, currentVersion, version, date, body, rawJson}; each
//                                      endpoint passed over is logged
//   download {id, onEvent}             downloads the found update's package into the private temporary folder
//                                      and verifies its signature; progress goes to the page as the event
//                                      named `onEvent`: {event: "Started", contentLength}, {event:
//                                      "Progress", chunkLength}, {event: "Finished"}
//   install {id}                       installs the package `download` verified
//   download_and_install {id, onEvent} both
// A package whose signature does not verify is deleted: "Signature verification failed: <reason>". The
// host's end stops a running download, which then leaves no file.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "versari/fw/plugin.h"
#include "versari/fw/plugins/updater_download.h"
#include "versari/fw/plugins/updater_install.h"

namespace versari::fw::updater {

struct Settings {
    std::vector<std::string>
        endpoints;  // templates with {{target}}, {{arch}}, {{current_version}}, {{bundle_type}}
    std::string pubkey;
};

struct Options {
    // Null: the real programs (pkexec).
    std::shared_ptr<SystemInstaller> installer;
    std::uint64_t max_package_bytes = kMaxPackageBytes;
};

std::unique_ptr<Plugin> plugin(Options options = {});

// The settings read at initialisation. Throws fw::Error when the plug-in is not registered.
const Settings& settings(const HostHandle& handle);

}  // namespace versari::fw::updater
