#pragma once

// Managed state: one value per type, registered before the host runs and shared by every command.
//
//   builder.manage<TranscriptionState>();             // at start-up
//   auto& state = handle.state<TranscriptionState>();  // in a command, any thread
//
// The store hands out references; the value guards its own data (a mutex inside it).

#include <memory>
#include <mutex>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>

#include "versari/fw/error.h"

namespace versari::fw {

class StateStore {
  public:
    // false (and the value is dropped) when a value of this type is already managed.
    template <class T>
    bool manage(std::shared_ptr<T> value) {
        std::lock_guard lock(mutex_);
        return values_.try_emplace(std::type_index(typeid(T)), std::move(value)).second;
    }

    template <class T>
    T* try_get() const {
        std::lock_guard lock(mutex_);
        auto it = values_.find(std::type_index(typeid(T)));
        return it == values_.end() ? nullptr : static_cast<T*>(it->second.get());
    }

    // Throws fw::Error when no such value was registered (a defect of start-up).
    template <class T>
    T& get() const {
        if (T* value = try_get<T>()) return *value;
        throw Error(std::string("state not managed: ") + typeid(T).name());
    }

  private:
    mutable std::mutex mutex_;
    std::unordered_map<std::type_index, std::shared_ptr<void>> values_;
};

}  // namespace versari::fw
