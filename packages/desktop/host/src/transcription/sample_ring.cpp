/*
 * Passes samples from one thread to another without a lock. Writer::push advances only written and
 * Reader::read only read; each publishes its position after its copy, and the other side loads it
 * before touching the storage. Positions keep growing and are reduced modulo the capacity only to
 * find an index.
 */
#include "transcription/sample_ring.h"

#include <algorithm>

namespace versari::transcription {

std::pair<SampleRing::Writer, SampleRing::Reader> SampleRing::create(std::size_t capacity) {
    // At least one slot, because push and read take positions modulo the capacity.
    auto shared = std::make_shared<Shared>(std::max<std::size_t>(capacity, 1));
    return {Writer(shared), Reader(shared)};
}

std::size_t SampleRing::Writer::push(std::span<const float> block) {
    Shared& s = *shared_;
    const std::uint64_t capacity = s.samples.size();
    const std::uint64_t written = s.written.load(std::memory_order_relaxed);
    const std::uint64_t read = s.read.load(std::memory_order_acquire);
    // With capacity 8, written 14 and read 9, 5 samples are unread and 3 slots free; writing
    // starts at index 6, so two samples go there and a third to index 0.
    const std::uint64_t free = capacity - (written - read);
    const std::size_t stored = static_cast<std::size_t>(std::min<std::uint64_t>(free, block.size()));

    // At most two copies: up to the end of the storage, then from its start.
    const std::size_t start = static_cast<std::size_t>(written % capacity);
    const std::size_t first = std::min(stored, s.samples.size() - start);
    std::copy_n(block.begin(), first, s.samples.begin() + static_cast<std::ptrdiff_t>(start));
    std::copy_n(block.begin() + static_cast<std::ptrdiff_t>(first), stored - first, s.samples.begin());

    // The release store follows the copies, so a reader that sees the new position also sees the
    // samples.
    s.written.store(written + stored, std::memory_order_release);
    if (stored < block.size()) {
        s.dropped.fetch_add(block.size() - stored, std::memory_order_relaxed);
    }
    return stored;
}

std::size_t SampleRing::Reader::occupancy() const {
    const Shared& s = *shared_;
    // The writer may add more right after this, so the result is a lower bound for the next read.
    return static_cast<std::size_t>(s.written.load(std::memory_order_acquire) -
                                    s.read.load(std::memory_order_relaxed));
}

std::size_t SampleRing::Reader::read(std::size_t count, std::vector<float>& out) {
    Shared& s = *shared_;
    const std::uint64_t capacity = s.samples.size();
    const std::uint64_t read = s.read.load(std::memory_order_relaxed);
    const std::uint64_t written = s.written.load(std::memory_order_acquire);
    const std::size_t taken = static_cast<std::size_t>(std::min<std::uint64_t>(written - read, count));

    const std::size_t start = static_cast<std::size_t>(read % capacity);
    const std::size_t first = std::min(taken, s.samples.size() - start);
    const auto base = s.samples.begin();
    out.insert(out.end(), base + static_cast<std::ptrdiff_t>(start),
               base + static_cast<std::ptrdiff_t>(start + first));
    out.insert(out.end(), base, base + static_cast<std::ptrdiff_t>(taken - first));

    // Frees the slots for the writer, so it must come after the samples are copied out.
    s.read.store(read + taken, std::memory_order_release);
    return taken;
}

std::uint64_t SampleRing::Reader::take_dropped() {
    // Reading and zeroing in one step loses no drop counted by the writer in between.
    return shared_->dropped.exchange(0, std::memory_order_relaxed);
}

}  // namespace versari::transcription
