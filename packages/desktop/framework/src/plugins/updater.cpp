#include "versari/fw/plugins/updater.h"

#include "versari/fw/error.h"

namespace versari::fw::updater {
namespace {

class UpdaterPlugin final : public Plugin {
  public:
    std::string_view name() const override { return "updater"; }

    void initialize(const HostHandle& host) override {
        Settings settings;
        const Json& all = host.config().plugin_settings;
        if (all.is_object() && all.contains("updater")) {
            const Json& mine = all.at("updater");
            if (!mine.is_object()) throw Error("updater settings must be an object");
            if (mine.contains("endpoints")) {
                for (const auto& endpoint : mine.at("endpoints")) {
                    if (!endpoint.is_string()) throw Error("updater endpoints must be strings");
                    settings.endpoints.push_back(endpoint.get<std::string>());
                }
            }
            if (mine.contains("pubkey")) {
                if (!mine.at("pubkey").is_string()) throw Error("updater pubkey must be a string");
                settings.pubkey = mine.at("pubkey").get<std::string>();
            }
        }
        host.states().manage(std::make_shared<Settings>(std::move(settings)));
    }
};

}  // namespace

std::unique_ptr<Plugin> plugin() { return std::make_unique<UpdaterPlugin>(); }

const Settings& settings(const HostHandle& handle) {
    const auto* s = handle.states().try_get<Settings>();
    if (s == nullptr) throw Error("the updater plug-in is not registered");
    return *s;
}

}  // namespace versari::fw::updater
