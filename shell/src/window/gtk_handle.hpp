#pragma once
// One move-only owner for every GLib handle the window host keeps.

#include <glib-object.h>

#include <memory>

namespace quillmoor {

struct GObjectUnref {
    void operator()(gpointer object) const {
        if (object != nullptr) g_object_unref(object);
    }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GFreeDeleter {
    void operator()(gpointer memory) const { g_free(memory); }
};
using GCharPtr = std::unique_ptr<gchar, GFreeDeleter>;

struct GErrorDeleter {
    void operator()(GError* error) const {
        if (error != nullptr) g_error_free(error);
    }
};
using GErrorPtr = std::unique_ptr<GError, GErrorDeleter>;

// A list of strings handed over by GLib, such as a chooser's file names: the strings and the list.
struct GSListOfStringsDeleter {
    void operator()(GSList* list) const { g_slist_free_full(list, g_free); }
};

}  // namespace quillmoor
