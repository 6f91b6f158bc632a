// Speed of the clip road: reading and resampling ten minutes of 48 kHz stereo, a clip saved through the real
// page bridge as the page sends it, in slices (60 s and 10 min clips: the time from the page's send to the
// saved clip against the floor of one bare script message carrying the same Base64 text to a handler that
// writes it to a file, the host's peak memory over the clip's size, and the longest a script call made every
// 100 ms meanwhile waited), and transcribe_audio_local on the speech fixture with the test model, load
// included. Prints name=value lines with the targets beside them and exits 1 when a target of the bridge is
// missed. The bridge figures need a display (make bench-clip runs under xvfb-run); without one they are
// skipped.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sodium.h>
#include <webkit2/webkit2.h>

#include "main/router.h"
#include "page_script.h"
#include "scratch_folder.h"
#include "transcription/clip_store.h"
#include "transcription/wav_reader.h"
#include "versari/fw/host.h"
#include "versari/fw/window.h"

namespace {

namespace fs = std::filesystem;
namespace fw = versari::fw;
using Clock = std::chrono::steady_clock;
using versari::testing::ScratchFolder;
using versari::transcription::ClipStore;

fs::path fixtures_dir() {
    if (const char* env = std::getenv("VERSARI_FIXTURES"); env != nullptr && *env != '\0') return env;
    return VERSARI_FIXTURES_DEFAULT;
}

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Whether a bridge target was missed: the exit code says so.
bool g_missed = false;

void report(const std::string& name, double value, double target_max) {
    if (target_max > 0 && value > target_max) g_missed = true;
    if (target_max > 0) {
        std::printf("%s=%.3f target_max=%.3f status=%s\n", name.c_str(), value, target_max,
                    value <= target_max ? "met" : "MISSED");
    } else {
        std::printf("%s=%.3f\n", name.c_str(), value);
    }
    std::fflush(stdout);
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void put16(std::string& out, std::uint16_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}
void put32(std::string& out, std::uint32_t v) {
    put16(out, static_cast<std::uint16_t>(v & 0xFFFF));
    put16(out, static_cast<std::uint16_t>(v >> 16));
}

// 16-bit PCM: a tone on the left, another on the right.
std::string stereo_wav(std::uint32_t rate, std::uint32_t frames) {
    const std::uint32_t data = frames * 4;
    std::string out;
    out.reserve(44 + data);
    out += "RIFF";
    put32(out, 36 + data);
    out += "WAVEfmt ";
    put32(out, 16);
    put16(out, 1);
    put16(out, 2);
    put32(out, rate);
    put32(out, rate * 4);
    put16(out, 4);
    put16(out, 16);
    out += "data";
    put32(out, data);
    for (std::uint32_t i = 0; i < frames; ++i) {
        put16(out, static_cast<std::uint16_t>((i * 37) & 0x3FFF));
        put16(out, static_cast<std::uint16_t>((i * 11) & 0x1FFF));
    }
    return out;
}

long status_kib(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with(field)) return std::stol(line.substr(std::strlen(field)));
    }
    return -1;
}

// The names of this process's threads, counted: which ones a clip started.
std::map<std::string, int> thread_names() {
    std::map<std::string, int> names;
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        ++names[name];
    }
    return names;
}

std::string started_threads(const std::map<std::string, int>& before,
                            const std::map<std::string, int>& after) {
    std::string text;
    for (const auto& [name, count] : after) {
        const auto it = before.find(name);
        const int more = count - (it == before.end() ? 0 : it->second);
        if (more > 0) text += (text.empty() ? "" : ",") + name + "x" + std::to_string(more);
    }
    return text.empty() ? "none" : text;
}

// The peak resident size starts again from the current one.
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

void read_and_resample(const ScratchFolder& dir) {
    const fs::path path = dir / "ten-minutes.wav";
    std::ofstream(path, std::ios::binary) << stereo_wav(48'000, 48'000 * 600);
    const auto start = Clock::now();
    const auto samples =
        versari::transcription::decode_wav_mono_16k(path, versari::transcription::ClipStore::kMaxSamples);
    const double took = seconds_since(start);
    if (!samples || samples->size() != 16'000U * 600) {
        std::fprintf(stderr, "decoding failed: %s\n", samples ? "wrong length" : samples.error().c_str());
        std::exit(1);
    }
    report("read_resample_10min_48k_stereo_s", took, 1.0);
    fs::remove(path);
}

fw::HostBuilder clip_host(const fs::path& clips) {
    fw::HostBuilder builder;
    builder.manage<ClipStore>([clips] { return clips; }).invoke_handler(versari::host::invoke_handler);
    return builder;
}

fw::AppConfig app_config() {
    fw::AppConfig config;
    config.identifier = "com.versari.desktop";
    return config;
}

// The command as the router runs it, answered on a pool thread.
std::pair<bool, fw::Json> call(fw::Host& host, const std::string& command, fw::Json args) {
    auto promise = std::make_shared<std::promise<std::pair<bool, fw::Json>>>();
    auto future = promise->get_future();
    fw::Invocation inv;
    inv.command = command;
    inv.payload = std::move(args);
    inv.caller = {"main", "main", "versari://localhost/index.html", true};
    inv.resolver = fw::Resolver(command, [promise](bool ok, fw::Json v) { promise->set_value({ok, v}); });
    host.dispatch(std::move(inv));
    return future.get();
}

void transcribe_speech(const ScratchFolder& dir) {
    const fs::path model = fixtures_dir() / "models/for-tests-ggml-tiny.en.bin";
    const fs::path speech = fixtures_dir() / "audio/jfk.wav";
    if (!fs::exists(model) || !fs::exists(speech)) {
        std::printf("transcribe_jfk_test_model_s=skipped (fixtures not found in %s)\n",
                    fixtures_dir().c_str());
        return;
    }
    ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    const fs::path models = dir / "data" / "com.versari.desktop" / "models";
    fs::create_directories(models);
    fs::copy_file(model, models / "ggml-tiny.en.bin");
    const fs::path clips = dir / "clips";
    fs::create_directories(clips);
    fs::permissions(clips, fs::perms::owner_all);
    auto host = clip_host(clips).build_headless(app_config());
    const std::string wav = read_file(speech);
    fw::Json bytes = fw::Json::array();
    for (const char c : wav) bytes.push_back(static_cast<unsigned char>(c));
    const auto [saved, path] = call(*host, "save_audio_temp", {{"audioBytes", std::move(bytes)}});
    if (!saved) {
        std::fprintf(stderr, "save_audio_temp failed: %s\n", path.dump().c_str());
        std::exit(1);
    }
    const auto start = Clock::now();
    const auto [ok, answer] =
        call(*host, "transcribe_audio_local",
             {{"audioPath", path}, {"modelName", "ggml-tiny.en.bin"}, {"language", nullptr}});
    const double took = seconds_since(start);
    if (!ok) {
        std::fprintf(stderr, "transcribe_audio_local failed: %s\n", answer.dump().c_str());
        std::exit(1);
    }
    report("transcribe_jfk_test_model_s", took, 2.0);
}

constexpr std::string_view kPage = R"(<!doctype html>
<html lang="en"><head><meta charset="UTF-8"><title>Bench page</title></head>
<body><script>window.ready = true;</script></body></html>
)";

class BenchAssets final : public fw::AssetResolver {
  public:
    std::optional<fw::Asset> resolve(std::string_view path) const override {
        if (path != "/" && path != "/index.html") return std::nullopt;
        fw::Asset asset;
        asset.bytes.assign(kPage.begin(), kPage.end());
        asset.path = "/index.html";
        return asset;
    }
};

// A WAV of `seconds` of 16 kHz mono 16-bit made in the page, and the engine's Base64 of it.
const char* const kClipBytes = R"JS(
const seconds = %d;
const bytes = new Uint8Array(44 + seconds * 32000);
for (let i = 0; i < bytes.length; i++) bytes[i] = (i * 7) & 255;
const encode = (data) => new Promise((resolve, reject) => {
  const reader = new FileReader();
  reader.onload = () => { const url = String(reader.result); resolve(url.slice(url.indexOf(',') + 1)); };
  reader.onerror = () => reject(reader.error);
  reader.readAsDataURL(new Blob([data]));
});
)JS";

// The floor: the bytes as one Base64 text in a bare script message to a handler that writes them to a file.
const char* const kFloor = R"JS(
const start = performance.now();
const path = await window.webkit.messageHandlers.benchfloor.postMessage([await encode(bytes)]);
return { seconds: (performance.now() - start) / 1000, path };
)JS";

// The clip sent as the page sends it (clip-upload.ts: one message up to a slice, else save_audio_begin and
// slices of `slice` bytes, `inFlight` of them under way at once, the next encoded meanwhile, the first
// while the begin is answered), while a script call goes out every 100 ms; the time runs from the encoding to
// the answer.
const char* const kSave = R"JS(
const slice = %zu;
const inFlight = %d;
const ipc = window.__VERSARI_IPC__;
let pinging = true;
let longest = 0;
let calls = 0;
const pings = (async () => {
  while (pinging) {
    const sent = performance.now();
    await ipc.invoke('get_hardware_info');
    longest = Math.max(longest, performance.now() - sent);
    calls += 1;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
})();
const start = performance.now();
let path;
// Where the time goes: the wait for the begin's answer, for each slice's encoding and for each slice's answer.
const phases = { beginMs: 0, encodeWaitMs: 0, answerWaitMs: 0, slices: 0 };
if (bytes.length <= slice) {
  path = await ipc.invoke('save_audio_temp', { audioBytes: await encode(bytes) });
} else {
  const sliceAt = (offset) => encode(bytes.subarray(offset, offset + slice));
  let next = sliceAt(0);
  const clipId = await ipc.invoke('save_audio_begin', { totalBytes: bytes.length });
  phases.beginMs = performance.now() - start;
  const sending = [];
  const answer = async (sent) => {
    const at = performance.now();
    const got = await sent;
    phases.answerWaitMs += performance.now() - at;
    if (got !== null) path = got;
  };
  for (let offset = 0; offset < bytes.length; offset += slice) {
    const at = performance.now();
    const audioBytes = await next;
    phases.encodeWaitMs += performance.now() - at;
    if (offset + slice < bytes.length) next = sliceAt(offset + slice);
    sending.push(ipc.invoke('save_audio_append', { clipId, offset, audioBytes }));
    phases.slices += 1;
    if (sending.length >= inFlight) await answer(sending.shift());
  }
  for (const sent of sending) await answer(sent);
}
const took = (performance.now() - start) / 1000;
pinging = false;
await pings;
return { seconds: took, longestWaitMs: longest, calls, path, phases };
)JS";

// The page's slice size and slices under way, or VERSARI_BENCH_SLICE_KIB and VERSARI_BENCH_IN_FLIGHT to try
// others.
std::size_t slice_bytes() {
    if (const char* kib = std::getenv("VERSARI_BENCH_SLICE_KIB"); kib != nullptr && *kib != '\0') {
        return static_cast<std::size_t>(std::stoul(kib)) * 1024;
    }
    return 384 * 1024;
}
int slices_in_flight() {
    if (const char* n = std::getenv("VERSARI_BENCH_IN_FLIGHT"); n != nullptr && *n != '\0')
        return std::stoi(n);
    return 2;
}

// The longest the host's main loop went without running a 5 ms timer, while it is watched.
class LoopWatch {
  public:
    LoopWatch() : last_(Clock::now()) { source_ = g_timeout_add(5, tick, this); }
    ~LoopWatch() { g_source_remove(source_); }
    LoopWatch(const LoopWatch&) = delete;
    LoopWatch& operator=(const LoopWatch&) = delete;
    double longest_ms() const { return longest_ms_; }

  private:
    static gboolean tick(gpointer data) {
        auto* self = static_cast<LoopWatch*>(data);
        const auto now = Clock::now();
        self->longest_ms_ =
            std::max(self->longest_ms_, std::chrono::duration<double, std::milli>(now - self->last_).count());
        self->last_ = now;
        return G_SOURCE_CONTINUE;
    }
    guint source_ = 0;
    Clock::time_point last_;
    double longest_ms_ = 0;
};

// The floor's handler: the message's Base64 text decoded and written to a file, whose path is the answer.
gboolean on_floor_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                          gpointer data) {
    const auto& dir = *static_cast<const fs::path*>(data);
    JSCValue* item = jsc_value_object_get_property_at_index(value, 0);
    GBytes* text = jsc_value_to_string_as_bytes(item);
    g_object_unref(item);
    gsize length = 0;
    const auto* chars = static_cast<const char*>(g_bytes_get_data(text, &length));
    std::vector<unsigned char> bytes(length / 4 * 3);
    std::size_t decoded = 0;
    const bool ok = sodium_base642bin(bytes.data(), bytes.size(), chars, length, nullptr, &decoded, nullptr,
                                      sodium_base64_VARIANT_ORIGINAL) == 0;
    g_bytes_unref(text);
    const fs::path path = dir / "floor.wav";
    if (ok) {
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(decoded));
    }
    JSCValue* answer = jsc_value_new_string(jsc_value_get_context(value), ok ? path.c_str() : "");
    webkit_script_message_reply_return_value(reply, answer);
    g_object_unref(answer);
    return TRUE;
}

// The script's answer, waited for as long as a busy machine needs.
versari::testing::ScriptResult run_script(fw::Window& window, const std::string& body) {
    std::optional<versari::testing::ScriptResult> result;
    window.run_script(body, [&](bool ok, std::string text) {
        result =
            versari::testing::ScriptResult{ok, ok ? fw::Json::parse(text, nullptr, false) : fw::Json(text)};
    });
    if (!versari::testing::pump_until([&] { return result.has_value(); }, std::chrono::seconds(600))) {
        return {false, "<script timed out>"};
    }
    return *result;
}

void save_through_the_bridge(const ScratchFolder& dir) {
    if (std::getenv("DISPLAY") == nullptr || *std::getenv("DISPLAY") == '\0') {
        std::printf(
            "save_audio_temp_bridge=skipped (no display: run under xvfb-run, as make bench-clip does)\n");
        return;
    }
    ::setenv("XDG_DATA_HOME", (dir / "page-data").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (dir / "page-state").c_str(), 1);
    const fs::path clips = dir / "page-clips";
    fs::create_directories(clips);
    fs::permissions(clips, fs::perms::owner_all);
    fw::AppConfig config = app_config();
    config.window = versari::testing::app_window_config();
    config.assets = std::make_shared<BenchAssets>();
    auto host = clip_host(clips).build(std::move(config));
    bool failed = false;
    host->run_until_closed([&](const fw::HostHandle& h) {
        fw::Window& window = *h.window("main");
        if (!versari::testing::page_bridge_ready(window)) {
            std::fprintf(stderr, "the bench page did not load\n");
            failed = true;
            window.close();
            return;
        }
        auto* content = webkit_web_view_get_user_content_manager(WEBKIT_WEB_VIEW(window.web_view()));
        webkit_user_content_manager_register_script_message_handler_with_reply(content, "benchfloor",
                                                                               nullptr);
        g_signal_connect(content, "script-message-with-reply-received::benchfloor",
                         G_CALLBACK(on_floor_message), const_cast<fs::path*>(&clips));
        // The runtime's workers start with its first tasks; in the app they have run since it started, so
        // they are started here before anything is measured (a fresh host's first clip started eight).
        const auto warm = run_script(window,
                                     "await Promise.all(Array.from({ length: 32 }, () => "
                                     "window.__VERSARI_IPC__.invoke('get_hardware_info'))); return true;");
        if (!warm.ok) std::fprintf(stderr, "the warm-up calls failed: %s\n", warm.value.dump().c_str());
        std::printf("save_audio_slice_kib=%zu slices_in_flight=%d\n", slice_bytes() / 1024,
                    slices_in_flight());
        for (const auto& [name, seconds, target] :
             {std::tuple{"save_audio_temp_bridge_60s_clip_s", 60, 0.2},
              std::tuple{"save_audio_temp_bridge_10min_clip_s", 600, 0.0}}) {
            char bytes_script[2048];
            std::snprintf(bytes_script, sizeof bytes_script, kClipBytes, seconds);
            // The floor's own growth: what one bare message of the same bytes costs the host.
            reset_peak();
            const long floor_before = status_kib("VmRSS:");
            const auto floor_run = run_script(window, std::string(bytes_script) + kFloor);
            const long floor_peak = status_kib("VmHWM:");
            reset_peak();
            const long before = status_kib("VmRSS:");
            const long threads_before = status_kib("Threads:");
            const auto names_before = thread_names();
            std::optional<LoopWatch> watch(std::in_place);
            char save_script[8192];
            std::snprintf(save_script, sizeof save_script, kSave, slice_bytes(), slices_in_flight());
            const auto got = run_script(window, std::string(bytes_script) + save_script);
            const double loop_ms = watch->longest_ms();
            watch.reset();
            const long peak = status_kib("VmHWM:");
            const long threads_after = status_kib("Threads:");
            const auto names_after = thread_names();
            if (!floor_run.ok || !floor_run.value.is_object() || !got.ok || !got.value.is_object()) {
                std::fprintf(stderr, "save_audio_temp through the bridge failed: %s %s\n",
                             floor_run.value.dump().c_str(), got.value.dump().c_str());
                failed = true;
                break;
            }
            const double wav_mib = (44.0 + seconds * 32000.0) / (1024.0 * 1024.0);
            const std::string stem = std::string(name).substr(0, std::string(name).size() - 2);
            const double took = got.value["seconds"].get<double>();
            const double floor = floor_run.value["seconds"].get<double>();
            report(name, took, target);
            report(stem + "_floor_s", floor, 0);
            report(stem + "_over_floor", took / floor, 2.0);
            const double growth_mib = static_cast<double>(peak - before) / 1024.0;
            // A thread started meanwhile brings its own allocator arena: part of a first clip's growth.
            std::printf("%s_host_growth_mib=%.1f wav_mib=%.1f host_threads=%ld->%ld started=%s\n",
                        stem.c_str(), growth_mib, wav_mib, threads_before, threads_after,
                        started_threads(names_before, names_after).c_str());
            report(stem + "_host_growth_over_clip", growth_mib / wav_mib, 3.0);
            report(stem + "_floor_host_growth_over_clip",
                   static_cast<double>(floor_peak - floor_before) / 1024.0 / wav_mib, 0);
            report(stem + "_longest_script_call_ms", got.value["longestWaitMs"].get<double>(), 100.0);
            report(stem + "_longest_host_loop_stall_ms", loop_ms, 0);
            std::printf("%s_script_calls=%d\n", stem.c_str(), got.value["calls"].get<int>());
            std::printf("%s_phases=%s\n", stem.c_str(), got.value["phases"].dump().c_str());
            std::fflush(stdout);
            fs::remove(got.value["path"].get<std::string>());
            fs::remove(floor_run.value["path"].get<std::string>());
        }
        window.close();
    });
    if (failed) std::exit(1);
}

}  // namespace

int main() {
    const ScratchFolder dir;
    read_and_resample(dir);
    transcribe_speech(dir);
    save_through_the_bridge(dir);
    return g_missed ? 1 : 0;
}
