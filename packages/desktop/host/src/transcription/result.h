#pragma once

#include <string>
#include <utility>
#include <variant>

namespace versari::transcription {

// The failure of a step: one text for the page or the log.
struct Failure {
    std::string message;
};

inline Failure fail(std::string message) { return Failure{std::move(message)}; }

// A value or the text of why there is none. Small on purpose: the commands turn the text into their answer.
template <class T>
class [[nodiscard]] Result {
  public:
    Result(T value)
        : data_(std::in_place_index<0>, std::move(value)) {}  // NOLINT(google-explicit-constructor)
    Result(Failure failure)                                   // NOLINT(google-explicit-constructor)
        : data_(std::in_place_index<1>, std::move(failure.message)) {}

    bool ok() const { return data_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(data_); }
    const T& value() const& { return std::get<0>(data_); }
    T&& value() && { return std::get<0>(std::move(data_)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }

    const std::string& error() const { return std::get<1>(data_); }

  private:
    std::variant<T, std::string> data_;
};

}  // namespace versari::transcription
