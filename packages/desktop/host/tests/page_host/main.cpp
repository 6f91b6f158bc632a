// A host of the fixture page for the window tests: the real framework, the embedded-files resolver, the page
// permissions and the page's plug-ins, with a recording opener. The page reports through `test_report`, which
// prints one "REPORT <json>" line; opened URLs print "OPENED <url>".
//
//   versari_test_page_host "scenario=policy&service=http://127.0.0.1:1234" [page, default "index.html"]

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

#include "manifest/asset_resolver.h"
#include "manifest/content_policy.h"
#include "manifest/permissions.h"
#include "versari/fw/host.h"
#include "versari/fw/plugins/app.h"
#include "versari/fw/plugins/event.h"
#include "versari/fw/plugins/opener.h"
#include "versari/fw/plugins/process.h"
#include "versari/fw/plugins/webview.h"
#include "versari/fw/plugins/window.h"

namespace versari::manifest {
const AssetTable& test_page_assets();
}

namespace {

namespace fw = versari::fw;
using namespace versari::manifest;

// Prints instead of opening anything, so a test can read from standard output what the page asked
// for. The std::endl flushes each line at once, which lets a reader on a pipe see it while the
// host still runs.
class RecordingOpener final : public fw::opener::Opener {
  public:
    void open_url(const std::string& url) override { std::cout << "OPENED " << url << std::endl; }
    // Streaming a filesystem path puts it in double quotes, unlike the bare URL above: /tmp/a
    // prints as OPENED "/tmp/a".
    void open_path(const std::filesystem::path& path) override {
        std::cout << "OPENED " << path << std::endl;
    }
    void reveal(const std::filesystem::path& path) override { std::cout << "REVEALED " << path << std::endl; }
};

}  // namespace

// Builds the configuration from the arguments and the environment, registers the plug-ins and the
// report handler, then builds and runs the host. An exception on the way ends the process with
// code 101.
int main(int argc, char** argv) {
    try {
        // One origin serves both the content policy and the page's apiBaseUrl below, so the
        // address the page is given is the one the policy was built with.
        const std::string origin = service_origin_from_environment();
        fw::AppConfig config;
        config.product_name = "Versari";
        config.version = "0.1.5";
        config.identifier = "com.versari.desktop";
        config.window.title = "Versari";
        // The first argument becomes the query as it stands, without encoding: "scenario=policy"
        // gives "index.html?scenario=policy". With no arguments the URL is plain "index.html".
        config.window.url =
            std::string(argc > 2 ? argv[2] : "index.html") + (argc > 1 ? "?" + std::string(argv[1]) : "");
        config.window.width = 1280;
        config.window.height = 800;
        config.window.min_width = 800;
        config.window.min_height = 600;
        config.window.decorations = false;
        config.package = {"Versari", "0.1.5", "Versari", "Professional songwriting assistant", "versari"};
        config.assets = std::make_shared<EmbeddedAssetResolver>(EmbeddedAssets(test_page_assets()),
                                                                ContentPolicy(origin));
        config.permissions = std::make_shared<Permissions>(Permissions::resolved(false));
        config.plugin_settings["app"] = {{"pageConfig", {{"apiBaseUrl", origin}}}};

        fw::HostBuilder builder;
        builder
            .plugin(fw::opener::plugin(
                {.open_links_on_click = true, .opener = std::make_shared<RecordingOpener>()}))
            .plugin(fw::process::plugin())
            .plugin(fw::app::plugin())
            .plugin(fw::event::plugin())
            .plugin(fw::window::plugin())
            .plugin(fw::webview::plugin())
            .invoke_handler([](fw::Invocation& inv) {
                // The name is tested before the invocation is moved away, so a command that is not
                // claimed here is left intact when false is returned.
                if (inv.command != "test_report") return false;
                fw::run_sync(std::move(inv), [](const fw::Invocation& i) {
                    // The payload must hold the Json alternative, or std::get throws. A payload
                    // object without "results" prints a default Json value instead.
                    std::cout << "REPORT "
                              << std::get<fw::Json>(i.payload).value("results", fw::Json()).dump()
                              << std::endl;
                    return fw::Json();
                });
                return true;
            });
        // The configuration is moved into the host, so any setting has to be made before this
        // call.
        auto host = builder.build(std::move(config));
        host->run();
    } catch (const std::exception& e) {
        // Errors go to standard error, which keeps them out of the REPORT and OPENED lines on
        // standard output.
        std::cerr << "test page host: " << e.what() << "\n";
        return 101;
    }
}
