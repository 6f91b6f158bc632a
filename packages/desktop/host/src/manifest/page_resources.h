#pragma once

// What the framework needs to show the embedded page: its files (with the content policy for the configured
// service) and the page permissions of this build.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "versari/fw/permissions.h"
#include "versari/fw/scheme.h"

namespace versari::manifest {

struct PageResources {
    std::shared_ptr<const fw::AssetResolver> assets;
    std::shared_ptr<const fw::PermissionCheck> permissions;
    std::string service_origin;  // validated: the page's "connect-src" and its `apiBaseUrl`
};

// Throws `InvalidServiceAddress` for an address that is not an http(s) origin. The page may also call the
// other origins (the storage providers').
PageResources page_resources(std::string_view service_address,
                             const std::vector<std::string>& other_origins = {});

}  // namespace versari::manifest
