#pragma once

// A model repository on loopback for tests and for trying downloads by hand: the fixture model under the
// catalogue name "ggml-tiny.en.bin" with its real size and digest, 2 MiB and 1 MiB + 1 zero bytes as the two
// other names, at "<origin>/<fault>/whisper.cpp/resolve/<revision>/<file>". The first segment picks a fault:
//   good, no-length, drop-1000 (closes after 1000 bytes), short (one byte short, declared so), flipped (one
//   byte changed), endless (zeros after the file, no length), stall (1000 bytes, then nothing), slow (64 KiB
//   every 40 ms), crawl (8 KiB every 150 ms), drip (64 bytes every 200 ms), trailer (chunked, 64 KiB every
//   10 ms, with a trailer after the body), long-header (a header line of 1 MiB), status-<code>, redirect-<k>
//   (k redirects, then good).

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "updater_server.h"

namespace versari::testing {

inline constexpr const char* kTestModelRevision = "0123456789abcdef0123456789abcdef01234567";

struct TestModel {
    const char* file_name;
    const char* sha256;
    std::uint64_t size_bytes;
};

inline constexpr TestModel kTestModelCatalogue[] = {
    {"ggml-tiny.en.bin", "dd6b7796204a1cdf7164666423034e6e1a7a3e9f5c22327b4b7974c4584bd82d", 586'836},
    {"ggml-base.en.bin", "5647f05ec18958947d32874eeb788fa396a05d0bab7c1b71f112ceb7e9b31eee", 2 * 1024 * 1024},
    {"ggml-small.en.bin", "2cb74edba754a81d121c9db6833704a8e7d417e5b13d1a19f4a52f007d644264",
     1024 * 1024 + 1},
};

// The catalogue as the host's VERSARI_TEST_MODEL_CATALOGUE reads it.
inline std::string test_model_catalogue_setting() {
    std::string text;
    for (const TestModel& m : kTestModelCatalogue) {
        if (!text.empty()) text += ',';
        text += std::string(m.file_name) + ":" + std::to_string(m.size_bytes) + ":" + m.sha256;
    }
    return text;
}

class ModelRepositoryServer {
  public:
    // `tiny`: the bytes of the fixture model.
    explicit ModelRepositoryServer(std::string tiny)
        : tiny_(std::move(tiny)),
          server_(fw::testing::UpdateServer::Route([this](const std::string& t) { return reply(t); })) {}

    std::string base(const std::string& fault) const { return server_.origin() + "/" + fault + "/"; }
    std::size_t requests() const { return server_.targets().size(); }

  private:
    using Reply = fw::testing::UpdateServer::Reply;

    Reply reply(const std::string& target) const {
        using namespace std::chrono_literals;
        const std::string fault = target.substr(1, target.find('/', 1) - 1);
        const std::string file = target.substr(target.rfind('/') + 1);
        const std::string rest = target.substr(fault.size() + 1);
        if (rest != std::string("/whisper.cpp/resolve/") + kTestModelRevision + "/" + file) return {404, ""};
        Reply r{200, ""};
        if (file == kTestModelCatalogue[0].file_name) {
            r.body = tiny_;
        } else if (file == kTestModelCatalogue[1].file_name) {
            r.body.assign(kTestModelCatalogue[1].size_bytes, '\0');
        } else if (file == kTestModelCatalogue[2].file_name) {
            r.body.assign(kTestModelCatalogue[2].size_bytes, '\0');
        } else {
            return {404, ""};
        }
        if (fault == "no-length") r.no_length = true;
        if (fault == "drop-1000") r.cut_at = 1000;
        if (fault == "short") r.body.pop_back();
        if (fault == "flipped") r.body[r.body.size() / 2] ^= 0x20;
        if (fault == "endless") r.endless = true;
        if (fault == "long-header") r.extra_header = "X-Padding: " + std::string(1024 * 1024, 'a');
        if (fault == "trailer") {
            r.chunked_trailer = true;
            r.pace_bytes = 64 * 1024;
            r.pace_delay = 10ms;
        }
        if (fault == "stall") {
            r.cut_at = 1000;
            r.hold_after_cut = true;
        }
        if (fault == "slow") {
            r.pace_bytes = 64 * 1024;
            r.pace_delay = 40ms;
        }
        if (fault == "crawl") {
            r.pace_bytes = 8 * 1024;
            r.pace_delay = 150ms;
        }
        if (fault == "drip") {
            r.pace_bytes = 64;
            r.pace_delay = 200ms;
        }
        if (fault.starts_with("status-")) r = {std::stoi(fault.substr(7)), "no such file"};
        if (fault.starts_with("redirect-")) {
            const int left = std::stoi(fault.substr(9));
            r = {302, ""};
            r.location = left == 1 ? "/good" + rest : "/redirect-" + std::to_string(left - 1) + rest;
        }
        return r;
    }

    std::string tiny_;
    fw::testing::UpdateServer server_;
};

}  // namespace versari::testing
