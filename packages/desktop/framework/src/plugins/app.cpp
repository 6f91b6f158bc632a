/*
 * Answers page commands about the application's version, name, identifier and bundle type, and
 * gives pages their configuration through a script. initialize has to run before page_scripts,
 * since it copies the configuration that the script is built from. The other answers are read from
 * the host's configuration or worked out when the command runs.
 */
#include "versari/fw/plugins/app.h"

#include <cstdlib>
#include <string_view>

namespace versari::fw::app {
namespace {

#ifdef VERSARI_BUNDLE_TYPE
constexpr std::string_view kBuiltFor = VERSARI_BUNDLE_TYPE;
#else
constexpr std::string_view kBuiltFor;
#endif

// An environment variable that is present but empty counts as unset.
bool set(const char* value) { return value != nullptr && *value != '\0'; }

class AppPlugin final : public Plugin {
  public:
    std::string_view name() const override { return "app"; }

    void initialize(const HostHandle& host) override {
        const auto& settings = host.config().plugin_settings;
        // Each level is checked before it is indexed, because operator[] on a const Json must not
        // be given a missing key. Without a pageConfig the member stays null and no script is
        // added.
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
            run_sync(std::move(invocation), [](const Invocation&) {
                const auto kind = bundle_type();
                return kind ? Json(*kind) : Json(nullptr);
            });
        } else {
            // An unknown command leaves the invocation untouched, so the caller can still answer
            // it. In the branches above it has been moved away, and true means handled even if the
            // command failed.
            return false;
        }
        return true;
    }

  private:
    Json page_config_;
};

}  // namespace

std::optional<std::string> bundle_type() {
    // The running environment wins over the build setting: a program built as "deb" but started
    // with APPIMAGE set reports "appimage".
    if (set(std::getenv("APPIMAGE"))) return "appimage";
#ifdef VERSARI_AUTOMATION
    const char* stand_in = std::getenv("VERSARI_TEST_BUNDLE_TYPE");
    if (stand_in != nullptr && std::string_view(stand_in) == "deb") return "deb";
#endif
    if (!kBuiltFor.empty()) return std::string(kBuiltFor);
    return std::nullopt;
}

// The dumped JSON is used directly as a JavaScript expression. As the property can be neither
// written nor redefined, running the script twice in one window throws a TypeError. dump() itself
// throws if a string is not valid UTF-8.
std::string page_config_script(const Json& config) {
    return "Object.defineProperty(window, '__VERSARI_CONFIG__', {value: Object.freeze(" + config.dump() +
           "), writable: false, configurable: false});";
}

std::unique_ptr<Plugin> plugin() { return std::make_unique<AppPlugin>(); }

}  // namespace versari::fw::app
