#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

namespace versari::transcription {

// Lock-free ring of mono samples between exactly one writer (the capture callback) and one reader (the
// pipeline loop). A full ring keeps the oldest unread audio and drops the newest, so the capture thread
// never waits.
class SampleRing {
  public:
    static constexpr std::size_t kCapacity = 384'000;

    class Writer;
    class Reader;

    static std::pair<Writer, Reader> create(std::size_t capacity = kCapacity);

  private:
    struct Shared;
};

struct SampleRing::Shared {
    explicit Shared(std::size_t capacity) : samples(capacity, 0.0F) {}

    std::vector<float> samples;
    // Positions count every sample ever written or read; their difference is the occupancy.
    alignas(64) std::atomic<std::uint64_t> written{0};
    alignas(64) std::atomic<std::uint64_t> read{0};
    alignas(64) std::atomic<std::uint64_t> dropped{0};
};

class SampleRing::Writer {
  public:
    // Stores as many samples as there is room for, in order, and counts the rest as dropped. Returns the
    // number stored.
    std::size_t push(std::span<const float> block);

    std::size_t capacity() const { return shared_->samples.size(); }

  private:
    friend class SampleRing;
    explicit Writer(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
    std::shared_ptr<Shared> shared_;
};

class SampleRing::Reader {
  public:
    std::size_t occupancy() const;

    // Appends up to `count` of the oldest unread samples to `out`; returns how many.
    std::size_t read(std::size_t count, std::vector<float>& out);

    // Samples dropped since the last call.
    std::uint64_t take_dropped();

  private:
    friend class SampleRing;
    explicit Reader(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
    std::shared_ptr<Shared> shared_;
};

}  // namespace versari::transcription
