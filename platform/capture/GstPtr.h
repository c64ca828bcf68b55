/*
 * Ties GStreamer and GLib handles to C++ smart pointers, so that each is released by the call its
 * type needs when its owner goes out of scope. Every unique pointer here takes over a reference or
 * allocation the caller already holds and adds none.
 */
#pragma once

#include <gst/gst.h>

#include <memory>

namespace orvanta::capture {

struct GstObjectUnref {
    void operator()(gpointer p) const
    {
        if (p)
            gst_object_unref(p);
    }
};
struct GstCapsUnref {
    void operator()(GstCaps* p) const
    {
        if (p)
            gst_caps_unref(p);
    }
};
struct GstSampleUnref {
    void operator()(GstSample* p) const
    {
        if (p)
            gst_sample_unref(p);
    }
};
struct GstMessageUnref {
    void operator()(GstMessage* p) const
    {
        if (p)
            gst_message_unref(p);
    }
};
struct GFree {
    void operator()(gpointer p) const { g_free(p); }
};

template <typename T> using GstPtr = std::unique_ptr<T, GstObjectUnref>;
using GstCapsPtr = std::unique_ptr<GstCaps, GstCapsUnref>;
using GstSamplePtr = std::unique_ptr<GstSample, GstSampleUnref>;
using GstMessagePtr = std::unique_ptr<GstMessage, GstMessageUnref>;
using GCharPtr = std::unique_ptr<gchar, GFree>;

// A shared, reference-counted handle of a GstObject (devices in lists).
template <typename T> std::shared_ptr<T> gstShared(T* takeRef)
{
    // Takes over the caller's reference without adding one. Unlike unique_ptr, a shared_ptr made
    // from a null pointer still runs its deleter, hence the check.
    return std::shared_ptr<T>(takeRef, [](T* p) {
        if (p)
            gst_object_unref(p);
    });
}

// gst_init once per process; safe to call from anywhere.
void ensureGstInit();

} // namespace orvanta::capture
