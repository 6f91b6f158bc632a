#include "versari/fw/plugins/app.h"

#include <cstdlib>

namespace versari::fw::app {
namespace {

class AppPlugin final : public Plugin {
  public:
    std::string_view name() const override { return "app"; }

    void initialize(const HostHandle& host) override {
        const auto& settings = host.config().plugin_settings;
        if (settings.contains("app") && settings["app"].is_object() &&
            settings["app"].contains("pageConfig")) {
            page_config_ = settings["app"]["pageConfig"];
        }
    }

    std::vector<UserScript> page_scripts() const override {
        if (page_config_.is_null()) return {};
        return {UserScript{page_config_script(page_config_), true, true}};
    }

    bool invoke(std::string_view command, Invocation& invocation) override {
        if (command == "version") {
            run_sync(std::move(invocation),
                     [](const Invocation& i) { return Json(i.handle.config().package.version); });
        } else if (command == "name") {
            run_sync(std::move(invocation),
                     [](const Invocation& i) { return Json(i.handle.config().package.name); });
        } else if (command == "identifier") {
            run_sync(std::move(invocation),
                     [](const Invocation& i) { return Json(i.handle.config().identifier); });
        } else if (command == "bundle_type") {
            run_sync(std::move(invocation), [](const Invocation&) { return Json(bundle_type()); });
        } else {
            return false;
        }
        return true;
    }

  private:
    Json page_config_;
};

}  // namespace

std::string bundle_type() {
    // The AppImage runtime names the image it started from.
    const char* image = std::getenv("APPIMAGE");
    return image != nullptr && *image != '\0' ? "appimage" : "deb";
}

std::string page_config_script(const Json& config) {
    return "Object.defineProperty(window, '__VERSARI_CONFIG__', {value: Object.freeze(" + config.dump() +
           "), writable: false, configurable: false});";
}

std::unique_ptr<Plugin> plugin() { return std::make_unique<AppPlugin>(); }

}  // namespace versari::fw::app
