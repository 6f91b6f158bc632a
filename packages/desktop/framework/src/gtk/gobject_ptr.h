/*
 * `adopt` takes over a reference the caller already owns, while `retain` adds one to a borrowed
 * object first; either way the pointer gives back exactly one. Mixing them up leaks the object or
 * releases it too early.
 */
#pragma once

// Owning pointers for GLib objects handed out with a reference.

#include <glib-object.h>

#include <memory>

namespace versari::fw::gtk {

struct GObjectUnref {
    void operator()(gpointer object) const {
        if (object != nullptr) g_object_unref(object);
    }
};

template <class T>
using GPtr = std::unique_ptr<T, GObjectUnref>;

template <class T>
GPtr<T> adopt(T* object) {
    return GPtr<T>(object);
}

template <class T>
GPtr<T> retain(T* object) {
    if (object != nullptr) g_object_ref(object);
    return GPtr<T>(object);
}

struct GErrorFree {
    void operator()(GError* error) const {
        if (error != nullptr) g_error_free(error);
    }
};
using ErrorPtr = std::unique_ptr<GError, GErrorFree>;

}  // namespace versari::fw::gtk
