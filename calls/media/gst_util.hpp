#pragma once

#include <functional>
#include <memory>
#include <string>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/post.hpp>
#include <gst/gst.h>

namespace media {

// Initialises GStreamer once for the process; throws when it cannot be.
void ensureGstreamer();

// An element of `factory`; throws MediaError ("NotSupportedError") when the plugin is missing.
GstElement* makeElement(const char* factory, const char* name = nullptr);

struct GstUnref {
  void operator()(gpointer object) const { gst_object_unref(object); }
};
using ElementPtr = std::unique_ptr<GstElement, GstUnref>;

// Links elements in a row; throws when two of them do not fit.
void linkAll(std::initializer_list<GstElement*> elements);

// Adds elements to `bin` (which takes them) and links them in a row.
void addAndLink(GstBin* bin, std::initializer_list<GstElement*> elements);

GstCaps* capsFrom(const std::string& text);

// Runs `work` on the core thread. GStreamer's threads hand everything to the core through here;
// they never touch core state themselves.
inline void toCore(const boost::asio::any_io_executor& executor, std::function<void()> work) {
  boost::asio::post(executor, std::move(work));
}

// Connects `handler` to `signal` of `object` with `data` kept alive for as long as the connection.
template <typename Data>
gulong connectShared(gpointer object, const char* signal, GCallback handler, std::shared_ptr<Data> data) {
  return g_signal_connect_data(object, signal, handler, new std::shared_ptr<Data>(std::move(data)),
                               [](gpointer held, GClosure*) { delete static_cast<std::shared_ptr<Data>*>(held); },
                               GConnectFlags(0));
}

template <typename Data>
Data& sharedData(gpointer held) {
  return **static_cast<std::shared_ptr<Data>*>(held);
}

template <typename Data>
void releaseShared(gpointer held) {
  delete static_cast<std::shared_ptr<Data>*>(held);
}

}  // namespace media
