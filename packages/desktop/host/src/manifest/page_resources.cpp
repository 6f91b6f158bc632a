/*
 * Checks the service address first, so an invalid one throws before anything else is built, then
 * creates the file resolver and the permission table as shared objects.
 */
#include "manifest/page_resources.h"

#include "manifest/asset_resolver.h"
#include "manifest/content_policy.h"
#include "manifest/embedded_assets.h"
#include "manifest/permissions.h"

namespace versari::manifest {

PageResources page_resources(std::string_view service_address,
                             const std::vector<std::string>& other_origins) {
    PageResources page;
    // Must come before the policy below, which is built from this normalised origin.
    page.service_origin = service_origin(service_address);
    page.assets = std::make_shared<EmbeddedAssetResolver>(EmbeddedAssets(desktop_dist_assets()),
                                                          ContentPolicy(page.service_origin, other_origins));
    page.permissions = std::make_shared<Permissions>(Permissions::for_this_build());
    return page;
}

}  // namespace versari::manifest
