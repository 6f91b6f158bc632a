#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace versari::transcription {

enum class VadDecision { Speech = 0, Silence = 1, SpeechEnd = 2 };

// One evaluated Silero window, for diagnostics.
struct VadTraceEntry {
    std::string_view state;
    std::uint64_t frames_in_state;
    float probability;
    VadDecision decision;

    bool operator==(const VadTraceEntry&) const = default;
};

// A voice-activity detector, asked for a decision on every 30 ms frame (480 samples at 16 kHz).
class Vad {
  public:
    virtual ~Vad() = default;
    virtual VadDecision process(std::span<const float> frame) = 0;
    // Back to the state after construction.
    virtual void reset() = 0;
    virtual std::string_view name() const = 0;
    virtual std::optional<float> last_probability() const = 0;
    virtual std::string_view state_name() const = 0;
    // Starts, or empties, the per-window trace.
    virtual void enable_trace() = 0;
    virtual std::vector<VadTraceEntry> take_trace() = 0;
};

// Loudness against a fixed RMS threshold; speech ends after enough quiet frames in a row.
class EnergyVad final : public Vad {
  public:
    explicit EnergyVad(std::uint64_t silence_threshold_ms);

    VadDecision process(std::span<const float> frame) override;
    void reset() override;
    std::string_view name() const override { return "energy"; }
    std::optional<float> last_probability() const override { return std::nullopt; }
    std::string_view state_name() const override { return in_speech_ ? "speech" : "silence"; }
    void enable_trace() override {}
    std::vector<VadTraceEntry> take_trace() override { return {}; }

    std::uint64_t silence_frames_needed() const { return silence_frames_needed_; }

  private:
    std::uint64_t silence_frames_needed_;
    std::uint64_t silent_frames_ = 0;
    float rms_threshold_ = 0.01F;
    bool in_speech_ = false;
};

}  // namespace versari::transcription
