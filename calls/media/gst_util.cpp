/*
 * GStreamer helpers used when building pipelines: one-time initialisation, element creation that
 * throws when a plugin is missing, linking elements in a row, and caps parsing.
 */
#include "calls/media/gst_util.hpp"

#include <stdexcept>

#include "calls/media/media_error.hpp"

namespace media {

namespace {

bool initialise() {
  GError* error = nullptr;
  if (gst_init_check(nullptr, nullptr, &error)) return true;
  std::string message = error ? error->message : "unknown failure";
  if (error) g_error_free(error);
  // A throw here leaves the static below uninitialised, so the next call to ensureGstreamer tries
  // again.
  throw std::runtime_error("GStreamer could not start: " + message);
}

}  // namespace

void ensureGstreamer() {
  // A function-local static runs once, whichever thread comes first.
  static const bool ready = initialise();
  (void)ready;
}

GstElement* makeElement(const char* factory, const char* name) {
  ensureGstreamer();
  // The element comes back with a floating reference, which a bin takes over when the element is
  // added.
  GstElement* element = gst_element_factory_make(factory, name);
  if (!element) throw MediaError(MediaError::kNotSupported, std::string("The media element ") + factory + " is missing");
  return element;
}

void linkAll(std::initializer_list<GstElement*> elements) {
  GstElement* previous = nullptr;
  for (GstElement* element : elements) {
    // The first element has no predecessor; an empty or one-element list links nothing.
    if (previous && !gst_element_link(previous, element)) {
      throw std::runtime_error(std::string("Cannot link ") + GST_ELEMENT_NAME(previous) + " to " + GST_ELEMENT_NAME(element));
    }
    previous = element;
  }
}

void addAndLink(GstBin* bin, std::initializer_list<GstElement*> elements) {
  // Every element is added before any link, since linking needs the elements in the same bin; if a
  // link throws, the added elements stay in the bin.
  for (GstElement* element : elements) gst_bin_add(bin, element);
  linkAll(elements);
}

GstCaps* capsFrom(const std::string& text) {
  // The caller owns the returned caps and must unref them.
  GstCaps* caps = gst_caps_from_string(text.c_str());
  if (!caps) throw std::runtime_error("Bad caps " + text);
  return caps;
}

}  // namespace media
