/*
 * Keeps the newest samples in fixed storage, overwriting the oldest once full. push moves
 * write_pos_ and raises filled_, and snapshot uses both to put the samples back in time order.
 */
#include "transcription/rolling_buffer.h"

#include <algorithm>

namespace versari::transcription {

RollingBuffer::RollingBuffer(std::uint64_t capacity) : data_(capacity, 0.0F), capacity_(capacity) {}

void RollingBuffer::push(std::span<const float> samples) {
    const std::uint64_t n = samples.size();
    if (n == 0 || capacity_ == 0) {
        return;
    }
    // Only the last capacity_ samples can survive, so the old content is replaced whole and the
    // oldest sample sits at index 0 again.
    if (n >= capacity_) {
        std::copy(samples.end() - static_cast<std::ptrdiff_t>(capacity_), samples.end(), data_.begin());
        write_pos_ = 0;
        filled_ = capacity_;
        return;
    }
    const std::uint64_t room = capacity_ - write_pos_;
    const auto at = data_.begin() + static_cast<std::ptrdiff_t>(write_pos_);
    // With capacity 5, write_pos_ 3 and 4 new samples, room is 2: two go to indexes 3 and 4, two
    // to 0 and 1, and write_pos_ becomes 2.
    if (n > room) {
        std::copy(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(room), at);
        std::copy(samples.begin() + static_cast<std::ptrdiff_t>(room), samples.end(), data_.begin());
        write_pos_ = n - room;
    } else {
        std::copy(samples.begin(), samples.end(), at);
        write_pos_ += n;
        if (write_pos_ == capacity_) {
            write_pos_ = 0;
        }
    }
    filled_ = std::min(capacity_, filled_ + n);
}

std::vector<float> RollingBuffer::snapshot() const {
    if (filled_ == 0) {
        return {};
    }
    // Before the ring first fills, nothing has wrapped, so the samples start at index 0.
    if (filled_ < capacity_) {
        return {data_.begin(), data_.begin() + static_cast<std::ptrdiff_t>(filled_)};
    }
    std::vector<float> out;
    out.reserve(capacity_);
    out.insert(out.end(), data_.begin() + static_cast<std::ptrdiff_t>(write_pos_), data_.end());
    out.insert(out.end(), data_.begin(), data_.begin() + static_cast<std::ptrdiff_t>(write_pos_));
    return out;
}

void RollingBuffer::clear() {
    write_pos_ = 0;
    filled_ = 0;
    std::fill(data_.begin(), data_.end(), 0.0F);
}

}  // namespace versari::transcription
