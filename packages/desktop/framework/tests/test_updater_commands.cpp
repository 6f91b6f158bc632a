// The updater's commands in a headless host: a check against loopback endpoints, then the download, the
// signature check and the install of packages made and signed with Debian's minisign.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <future>
#include <thread>

#include "test_support.h"
#include "updater_server.h"
#include "versari/fw/host.h"
#include "versari/fw/paths.h"
#include "versari/fw/plugins/updater.h"

namespace fs = std::filesystem;
namespace fw = versari::fw;
namespace updater = versari::fw::updater;
using fw::testing::read_file;
using fw::testing::TempFolder;
using fw::testing::UpdateServer;

namespace {

constexpr const char* kIdentifier = "com.versari.updater-test";

// ASSERT_EQ ends only this helper when it fails: the test is marked failed, but the caller carries
// on with its next line. The command's own output is discarded, so the failure message carries the
// command text instead.
void run(const std::string& command) {
    ASSERT_EQ(std::system((command + " >/dev/null 2>&1").c_str()), 0) << command;
}

// The temporary stream is destroyed at the end of the statement, which flushes and closes the file
// before a caller goes on to sign or read it. Existing content is truncated.
void write(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Three bytes at a time become 24 bits, read out as four groups of six, with '=' standing in for
// missing bytes. For the single byte "a" (0x61), v is 0x610000, the first two groups are 24 and
// 16, and the result is "YQ==". The casts to unsigned char keep bytes of 0x80 and up from being
// sign-extended over their neighbours.
std::string base64(const std::string& bytes) {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 2]);
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? alphabet[(v >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? alphabet[v & 63] : '=';
    }
    return out;
}

// Lets each command through the permission layer, so a refusal seen in these tests comes from the
// updater itself.
class GrantAll final : public fw::PermissionCheck {
  public:
    bool allowed(std::string_view, const fw::Caller&) const override { return true; }
    bool in_scope(std::string_view, std::string_view) const override { return true; }
};

// Stands in for the real system installer, so no package manager runs. It reads the file named by
// the last argument during the call, because the downloaded package is gone by the time the
// install command has answered.
class RecordingInstaller final : public updater::SystemInstaller {
  public:
    void run(const std::vector<std::string>& argv) override {
        calls.push_back(argv);
        installed = read_file(argv.back());
    }
    std::vector<std::vector<std::string>> calls;
    std::string installed;
};

struct Answer {
    bool ok = false;
    fw::Json value;
};

// Each test gets its own folders, two key pairs and a package. The usual order is to sign, create
// the server, set host_header_ from its origin, start the host, then call commands with the id
// that the check returned.
class UpdaterCommands : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("XDG_RUNTIME_DIR", runtime_.path().c_str(), 1);
        // Both variables influence which kind of install the updater sees, so values inherited
        // from the developer's shell must not leak in. Tests set the one they need before calling
        // start().
        unsetenv("APPIMAGE");
        unsetenv("VERSARI_TEST_BUNDLE_TYPE");
        dir_ = keys_.path();
        // -W creates the key without a password, so minisign doesn't stop to ask for one here or
        // when signing. The second pair exists to produce signatures that the configured key must
        // reject.
        run("minisign -G -W -p " + (dir_ / "a.pub").string() + " -s " + (dir_ / "a.key").string());
        run("minisign -G -W -p " + (dir_ / "b.pub").string() + " -s " + (dir_ / "b.key").string());
        package_ = std::string(700000, '\0');
        // The pattern repeats every 256 bytes and covers each byte value, zeros included, so code
        // that treated the package as text would corrupt it visibly. For example, byte 20 is 260 %
        // 256 = 4.
        for (std::size_t i = 0; i < package_.size(); ++i) package_[i] = static_cast<char>(i * 13 % 256);
        write(dir_ / "package", package_);
    }

    void TearDown() override {
        // The host goes first, while the environment it was started with is still in place and the
        // temporary folders still exist.
        host_.reset();
        unsetenv("APPIMAGE");
        unsetenv("VERSARI_TEST_BUNDLE_TYPE");
    }

    // Signs the package file written in SetUp, not served_, which is how a test can serve bytes
    // that don't fit their signature. Each call reuses the same signature file, so the text is
    // returned at once and survives the next call. The trusted comment given by -t is what one
    // failure case later edits.
    std::string sign(const std::string& key) {
        run("minisign -S -s " + (dir_ / (key + ".key")).string() + " -m " + (dir_ / "package").string() +
            " -x " + (dir_ / "package.minisig").string() + " -t 'versari 0.2.0'");
        return read_file(dir_ / "package.minisig");
    }

    // Can be called repeatedly within a test: the new host is built first, and the assignment then
    // destroys the previous one. The running version is 0.1.5, below the 0.2.0 that the manifests
    // offer. The installer is shared with the plugin so the test can inspect its record
    // afterwards.
    void start(std::vector<std::string> endpoints, const std::string& pubkey) {
        fw::AppConfig config;
        config.identifier = kIdentifier;
        config.package.version = "0.1.5";
        config.permissions = std::make_shared<GrantAll>();
        config.plugin_settings["updater"] = {{"endpoints", endpoints}, {"pubkey", pubkey}};
        fw::HostBuilder builder;
        builder.plugin(updater::plugin({.installer = installer_}));
        host_ = builder.build_headless(std::move(config));
    }

    // The setting takes the whole public key file, comment line included, encoded as base64. The
    // manifest's signature is wrapped the same way in release().
    std::string key(const std::string& name) const { return base64(read_file(dir_ / (name + ".pub"))); }

    std::future<Answer> call_async(const std::string& command, fw::Json args = fw::Json::object()) {
        // Shared ownership keeps the promise alive for as long as the resolver's callback exists,
        // even after this function has returned. A second answer to the same command would throw
        // from set_value.
        auto answer = std::make_shared<std::promise<Answer>>();
        auto future = answer->get_future();
        fw::Invocation inv;
        inv.command = command;
        inv.payload = std::move(args);
        inv.resolver = fw::Resolver(command, [answer](bool ok, fw::Json value) {
            answer->set_value({ok, value});
        });
        inv.caller = {"main", "main", "versari://localhost/index.html", true};
        host_->dispatch(std::move(inv));
        return future;
    }

    // EXPECT_EQ is used because the ASSERT macros can't return from a function with a result. A
    // command that is late by more than 60 seconds marks the test failed, and get() then goes on
    // waiting for its answer.
    Answer call(const std::string& command, fw::Json args = fw::Json::object()) {
        auto future = call_async(command, std::move(args));
        EXPECT_EQ(future.wait_for(std::chrono::seconds(60)), std::future_status::ready) << command;
        return future.get();
    }

    // The folder may not exist before a first download, and iterating a missing one would throw,
    // so that case counts as no files.
    std::vector<fs::path> downloads() const {
        std::vector<fs::path> out;
        const fs::path dir = fw::paths::temp_dir(kIdentifier) / "updates";
        if (!fs::exists(dir)) return out;
        for (const auto& entry : fs::directory_iterator(dir)) out.push_back(entry.path());
        return out;
    }

    // A manifest route offering 0.2.0 with `url`, and the package at /package.
    UpdateServer::Route release(const std::string& signature, std::string url = {}) {
        // The signature and url are copied, but served_ and host_header_ are read through `this`
        // at each request. That lets a test create the server first and fill in host_header_ once
        // its port is known. Any target other than /package gets the manifest, whatever path or
        // query the endpoint has.
        return [this, signature, url](const std::string& target) -> UpdateServer::Reply {
            if (target == "/package") return {.status = 200, .body = served_};
            const std::string origin = "http://" + host_header_;
            const fw::Json manifest = {
                {"version", "0.2.0"},
                {"notes", "Fixes"},
                {"platforms",
                 {{"linux-x86_64",
                   {{"url", url.empty() ? origin + "/package" : url}, {"signature", base64(signature)}}}}},
                {"required", true}};
            return {.status = 200, .body = manifest.dump()};
        };
    }

    TempFolder runtime_, keys_, apps_;
    fs::path dir_;
    std::string package_;
    // What /package delivers. It is separate from package_, the signed bytes, so that a test can
    // serve an altered copy.
    std::string served_;
    std::string host_header_;
    std::shared_ptr<RecordingInstaller> installer_ = std::make_shared<RecordingInstaller>();
    std::unique_ptr<fw::Host> host_;
};

}  // namespace

TEST_F(UpdaterCommands, CheckFillsThePlaceholdersAndAnswersTheRelease) {
    served_ = package_;
    UpdateServer server(release(sign("a")));
    host_header_ = server.origin().substr(7);
    setenv("APPIMAGE", (apps_.path() / "Versari.AppImage").c_str(), 1);
    // %7B%7B and %7D%7D are the percent-encoded forms of the double braces. The request seen by
    // the server shows that placeholders are filled in both spellings, in the path as well as in
    // the query.
    start(
        {server.origin() + "/update/{{target}}/{{arch}}/%7B%7Bcurrent_version%7D%7D?bundle={{bundle_type}}"},
        key("a"));

    const Answer found = call("plugin:updater|check", {{"timeout", 30000}});
    ASSERT_TRUE(found.ok) << found.value;
    EXPECT_EQ(server.targets(), std::vector<std::string>{"/update/linux/x86_64/0.1.5?bundle=appimage"});
    EXPECT_EQ(found.value.at("version"), "0.2.0");
    EXPECT_EQ(found.value.at("currentVersion"), "0.1.5");
    EXPECT_EQ(found.value.at("body"), "Fixes");
    // The manifest has no date, and the answer still carries the key with null. The unrecognised
    // "required" entry is passed on through rawJson.
    EXPECT_TRUE(found.value.at("date").is_null());
    EXPECT_EQ(found.value.at("rawJson").at("required"), true);
    EXPECT_TRUE(found.value.at("id").is_number_integer());
}

TEST_F(UpdaterCommands, CheckAnswersNullOrTheEndpointsFailure) {
    UpdateServer none({.status = 204, .body = ""});
    UpdateServer broken({.status = 500, .body = "oops"});
    struct Case {
        std::vector<std::string> endpoints;
        bool ok;
        fw::Json value;
    };
    // Status 204 means there is no update, which is a success with null, not an error. With two
    // endpoints that both answer 500, the caller gets one general message instead of either
    // server's status.
    const std::vector<Case> cases{
        {{none.origin() + "/u"}, true, nullptr},
        {{}, false, "Updater does not have any endpoints set."},
        {{broken.origin() + "/1", broken.origin() + "/2"},
         false,
         "Could not fetch a valid release JSON from the remote"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.dump());
        start(c.endpoints, key("a"));
        const Answer answer = call("plugin:updater|check");
        EXPECT_EQ(answer.ok, c.ok);
        EXPECT_EQ(answer.value, c.value);
    }
    // The remaining calls go to the host left by the last case. They fail on their arguments or on
    // the unknown id, so its broken endpoints play no part.
    EXPECT_FALSE(call("plugin:updater|check", {{"timeout", "soon"}}).ok);
    // 2^63 is one more than the largest signed 64-bit value, 9223372036854775807. The message must
    // show the number as it was sent, not wrapped to a negative id.
    const Answer beyond = call("plugin:updater|install", {{"id", std::uint64_t{1} << 63}});
    EXPECT_EQ(beyond.value,
              "invalid args `id` for command `plugin:updater|install`: 9223372036854775808 is beyond "
              "the range of an update's id");
    EXPECT_EQ(call("plugin:updater|install", {{"id", 12345}}).value, "No update with id 12345 was found");
}

TEST_F(UpdaterCommands, AVerifiedPackageReplacesTheImage) {
    const fs::path image = apps_.path() / "Versari.AppImage";
    write(image, "old image");
    // Sets the mode explicitly, since the umask decides what write() gives a new file. The
    // replaced image must come out with the same 0755, or it could no longer be started.
    ASSERT_EQ(::chmod(image.c_str(), 0755), 0);
    setenv("APPIMAGE", image.c_str(), 1);
    served_ = package_;
    UpdateServer server(release(sign("a")));
    host_header_ = server.origin().substr(7);
    start({server.origin() + "/u"}, key("a"));

    const Answer found = call("plugin:updater|check");
    ASSERT_TRUE(found.ok) << found.value;
    const Answer installed = call("plugin:updater|download_and_install",
                                  {{"id", found.value.at("id")}, {"onEvent", "updater-test-1"}});
    ASSERT_TRUE(installed.ok) << installed.value;
    EXPECT_EQ(read_file(image), package_);
    struct stat st {};
    ASSERT_EQ(::stat(image.c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also holds, leaving the permissions and the
    // setuid, setgid and sticky bits.
    EXPECT_EQ(st.st_mode & 07777, 0755U);
    EXPECT_TRUE(downloads().empty());
    EXPECT_TRUE(installer_->calls.empty());
}

TEST_F(UpdaterCommands, WithoutAnImageTheDebianPackageGoesToTheSystemInstaller) {
    setenv("VERSARI_TEST_BUNDLE_TYPE", "deb", 1);
    served_ = package_;
    UpdateServer server(release(sign("a")));
    host_header_ = server.origin().substr(7);
    start({server.origin() + "/u?bundle={{bundle_type}}"}, key("a"));

    const Answer found = call("plugin:updater|check");
    ASSERT_TRUE(found.ok) << found.value;
    EXPECT_EQ(server.targets().front(), "/u?bundle=deb");
    const Answer downloaded =
        call("plugin:updater|download", {{"id", found.value.at("id")}, {"onEvent", "updater-test-2"}});
    ASSERT_TRUE(downloaded.ok) << downloaded.value;
    ASSERT_EQ(downloads().size(), 1U);
    // The path is noted before the install, because the file is removed by it and the installer's
    // arguments are compared with this path.
    const fs::path file = downloads().front();
    const Answer installed = call("plugin:updater|install", {{"id", found.value.at("id")}});
    ASSERT_TRUE(installed.ok) << installed.value;
    ASSERT_EQ(installer_->calls.size(), 1U);
    EXPECT_EQ(installer_->calls[0], (std::vector<std::string>{"pkexec", "dpkg", "-i", file.string()}));
    EXPECT_EQ(installer_->installed, package_);
    EXPECT_TRUE(downloads().empty());
    // A successful install uses up the update: the same id can't be installed twice.
    EXPECT_FALSE(call("plugin:updater|install", {{"id", found.value.at("id")}}).ok);
}

// With neither APPIMAGE nor a bundle type set, a check still works and sends an empty bundle
// value. Both install commands are refused with kNotInstalled.
TEST_F(UpdaterCommands, ABuildRunFromItsFolderDownloadsNothingAndHandsNothingToTheSystemInstaller) {
    served_ = package_;
    UpdateServer server(release(sign("a")));
    host_header_ = server.origin().substr(7);
    start({server.origin() + "/u?bundle={{bundle_type}}"}, key("a"));

    const Answer found = call("plugin:updater|check");
    ASSERT_TRUE(found.ok) << found.value;
    EXPECT_EQ(server.targets(), std::vector<std::string>{"/u?bundle="});
    for (const std::string command : {"plugin:updater|download_and_install", "plugin:updater|install"}) {
        SCOPED_TRACE(command);
        const Answer installed = call(command, {{"id", found.value.at("id")}, {"onEvent", "updater-test-4"}});
        EXPECT_FALSE(installed.ok);
        EXPECT_EQ(installed.value, std::string(updater::kNotInstalled));
    }
    // The list is unchanged since the check, so the refusal came before any request for /package.
    EXPECT_EQ(server.targets(), std::vector<std::string>{"/u?bundle="});
    EXPECT_TRUE(downloads().empty());
    EXPECT_TRUE(installer_->calls.empty());
}

TEST_F(UpdaterCommands, APackageThatFailsItsCheckIsDeletedAndNothingReplaced) {
    const fs::path image = apps_.path() / "Versari.AppImage";
    setenv("APPIMAGE", image.c_str(), 1);
    std::string flipped = package_;
    // Changes one bit of byte 233333 and keeps the length, so a size check alone would not notice.
    flipped[flipped.size() / 3] ^= 0x20;
    const std::string good = sign("a");
    std::string edited_comment = good;
    // Both texts are 13 characters long, so the rest of the signature file keeps its place. The
    // package's own signature still matches here; what fails is the separate signature that covers
    // the trusted comment.
    edited_comment.replace(edited_comment.find("versari 0.2.0"), 13, "versari 9.9.9");
    struct Case {
        std::string name;
        std::string served;
        std::string signature;
        std::string pubkey;
        std::string url;
        std::string error_start;
    };
    // In each case the check itself succeeds and the error appears on download_and_install,
    // including for the missing key and the file address.
    const std::vector<Case> cases{
        {"a flipped byte", flipped, good, key("a"), "",
         "Signature verification failed: the signature does not match"},
        {"the trusted comment edited", package_, edited_comment, key("a"), "",
         "Signature verification failed: the trusted comment does not match"},
        {"another key", package_, sign("b"), key("a"), "",
         "Signature verification failed: the signature was made with another key"},
        {"no update key", package_, good, "", "", "Signature verification failed: no update key"},
        {"a file address", package_, good, key("a"), "file:///etc/passwd",
         "Update URL must use http or https"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Restores the image for each case, so that a replacement in one can't hide or cause a
        // failure in the next.
        write(image, "old image");
        served_ = c.served;
        UpdateServer server(release(c.signature, c.url));
        host_header_ = server.origin().substr(7);
        start({server.origin() + "/u"}, c.pubkey);
        const Answer found = call("plugin:updater|check");
        ASSERT_TRUE(found.ok) << found.value;
        const Answer installed = call("plugin:updater|download_and_install",
                                      {{"id", found.value.at("id")}, {"onEvent", "updater-x"}});
        EXPECT_FALSE(installed.ok);
        EXPECT_TRUE(installed.value.get<std::string>().starts_with(c.error_start)) << installed.value;
        EXPECT_EQ(read_file(image), "old image");
        EXPECT_TRUE(downloads().empty());
    }
}

TEST_F(UpdaterCommands, TheHostsEndStopsADownloadAndLeavesNoFile) {
    setenv("VERSARI_TEST_BUNDLE_TYPE", "deb", 1);
    // Sends 32 KiB of a 64 KiB body and then holds the connection, so the download can neither
    // finish nor fail by itself before the host is destroyed.
    UpdateServer server([](const std::string& target) -> UpdateServer::Reply {
        if (target == "/package")
            return {.status = 200,
                    .body = std::string(64 * 1024, 'x'),
                    .cut_at = 32 * 1024,
                    .hold_after_cut = true};
        return {};
    });
    // Uses the flat form of the manifest, with url and signature at the top level instead of under
    // platforms. The signature can be a dummy because the transfer doesn't get as far as
    // verification.
    const fw::Json manifest = {
        {"version", "0.2.0"}, {"url", server.origin() + "/package"}, {"signature", "x"}};
    // A second server is needed because the manifest has to contain the first one's origin, which
    // exists only once that server has been created.
    UpdateServer endpoint({.status = 200, .body = manifest.dump()});
    start({endpoint.origin() + "/u"}, key("a"));
    const Answer found = call("plugin:updater|check");
    ASSERT_TRUE(found.ok) << found.value;
    auto pending = call_async("plugin:updater|download_and_install",
                              {{"id", found.value.at("id")}, {"onEvent", "updater-y"}});
    // The transfer has begun once its file is there.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (downloads().empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_FALSE(downloads().empty());

    host_.reset();

    // A zero wait requires the answer to be there already: destroying the host must stop the
    // transfer, answer the pending command and remove the partial file before it returns.
    ASSERT_EQ(pending.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    const Answer answer = pending.get();
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.value, "Download stopped");
    EXPECT_TRUE(downloads().empty());
}
