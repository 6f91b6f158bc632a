#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace versari::transcription {

// The current utterance's 16 kHz samples in a ring of fixed capacity that keeps the newest samples.
class RollingBuffer {
  public:
    explicit RollingBuffer(std::uint64_t capacity);

    void push(std::span<const float> samples);
    // The valid samples, oldest first.
    std::vector<float> snapshot() const;
    void clear();

    std::uint64_t filled() const { return filled_; }
    std::uint64_t capacity() const { return capacity_; }
    std::uint64_t write_pos() const { return write_pos_; }

  private:
    std::vector<float> data_;
    std::uint64_t capacity_;
    std::uint64_t write_pos_ = 0;
    std::uint64_t filled_ = 0;
};

}  // namespace versari::transcription
