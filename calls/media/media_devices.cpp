/*
 * Finds and opens capture sources through GStreamer's device monitor, or through built-in test
 * patterns when test sources are on. listDevices returns a snapshot of one device class, and the
 * caller holds a reference to each GstDevice until it passes the list to release. camera and
 * microphone pick a device, create its source element before releasing the list, and hand the
 * element to the capture starters. They throw a not-found MediaError when nothing matches.
 * getUserMedia combines one camera track and one microphone track, and getDisplayMedia builds a
 * screen track from an X11 image source.
 */
#include "calls/media/media_devices.hpp"

#include <cstdlib>

#include <gst/gst.h>

#include "calls/media/gst_util.hpp"

namespace media {

namespace {

struct TestCamera {
  const char* id;
  const char* label;
  const char* pattern;
};
// The ids are what callers pass as cameraId. The patterns are videotestsrc pattern names.
constexpr TestCamera kTestCameras[] = {{"test-camera-1", "Test camera 1", "ball"}, {"test-camera-2", "Test camera 2", "smpte"}};

struct Found {
  std::string id;
  std::string label;
  GstDevice* device;  // owned
};

// Takes the first of these properties that is present, in the order listed. If none is present it
// uses the display name, which can leave the id empty.
std::string deviceId(GstDevice* device) {
  std::string id;
  if (GstStructure* properties = gst_device_get_properties(device)) {
    for (const char* key : {"device.path", "api.v4l2.path", "device.name", "node.name"}) {
      if (const char* value = gst_structure_get_string(properties, key)) {
        id = value;
        break;
      }
    }
    gst_structure_free(properties);
  }
  if (id.empty()) {
    gchar* name = gst_device_get_display_name(device);
    id = name ? name : "";
    g_free(name);
  }
  return id;
}

// A device without an "is-default" property counts as not default.
bool isDefault(GstDevice* device) {
  gboolean flag = FALSE;
  if (GstStructure* properties = gst_device_get_properties(device)) {
    gst_structure_get_boolean(properties, "is-default", &flag);
    gst_structure_free(properties);
  }
  return flag;
}

// The devices of `deviceClass` present now, the system's default first.
std::vector<Found> listDevices(const char* deviceClass) {
  // Runs before any GStreamer object is made here.
  ensureGstreamer();
  GstDeviceMonitor* monitor = gst_device_monitor_new();
  // Filters only by class; null caps accept any format.
  gst_device_monitor_add_filter(monitor, deviceClass, nullptr);
  std::vector<Found> found;
  // A monitor that fails to start yields an empty list.
  if (gst_device_monitor_start(monitor)) {
    GList* devices = gst_device_monitor_get_devices(monitor);
    for (GList* item = devices; item; item = item->next) {
      auto* device = GST_DEVICE(item->data);
      gchar* name = gst_device_get_display_name(device);
      Found entry{deviceId(device), name ? name : "", device};
      g_free(name);
      // The default device goes to the front. If two devices claim to be default, the one seen
      // later ends up first.
      if (isDefault(device)) {
        found.insert(found.begin(), std::move(entry));
      } else {
        found.push_back(std::move(entry));
      }
    }
    // Frees only the list cells. The device references returned by the monitor now belong to the
    // entries in found.
    g_list_free(devices);
    gst_device_monitor_stop(monitor);
  }
  gst_object_unref(monitor);
  return found;
}

void release(std::vector<Found>& devices) {
  // Unrefs each device once. Clearing the vector stops a second release from unreffing them again.
  for (auto& found : devices) gst_object_unref(found.device);
  devices.clear();
}

}  // namespace

MediaDevices::MediaDevices(boost::asio::any_io_executor executor, VideoFormat format, bool testSources)
    : executor_(std::move(executor)), format_(format), testSources_(testSources) {
  // Frames carry a stamp only with test sources, whatever the stamp field of the given format
  // says.
  format_.stamp = testSources;
}

std::vector<DeviceInfo> MediaDevices::enumerateVideoInputs() const {
  std::vector<DeviceInfo> out;
  if (testSources_) {
    for (const auto& camera : kTestCameras) out.push_back({camera.id, camera.label});
    return out;
  }
  auto devices = listDevices("Video/Source");
  for (const auto& found : devices) out.push_back({found.id, found.label});
  release(devices);
  return out;
}

std::shared_ptr<MediaTrack> MediaDevices::camera(const std::optional<std::string>& cameraId) const {
  if (testSources_) {
    for (const auto& camera : kTestCameras) {
      // With no id the first test camera is taken. An id that matches neither camera reaches the
      // throw.
      if (cameraId && *cameraId != camera.id) continue;
      GstElement* source = makeElement("videotestsrc");
      // A live source produces frames at clock pace, as a real camera would.
      g_object_set(source, "is-live", TRUE, nullptr);
      gst_util_set_object_arg(G_OBJECT(source), "pattern", camera.pattern);
      return startVideoCapture(executor_, source, camera.label, format_);
    }
    throw MediaError(MediaError::kNotFound, kDeviceNotFound);
  }
  auto devices = listDevices("Video/Source");
  GstElement* source = nullptr;
  std::string label;
  for (const auto& found : devices) {
    if (cameraId && *cameraId != found.id) continue;
    // The element is made while the device reference is still held, because release drops it.
    source = gst_device_create_element(found.device, nullptr);
    label = found.label;
    break;
  }
  release(devices);
  if (!source) throw MediaError(MediaError::kNotFound, kDeviceNotFound);
  return startVideoCapture(executor_, source, label, format_);
}

std::shared_ptr<MediaTrack> MediaDevices::microphone() const {
  if (testSources_) {
    GstElement* source = makeElement("audiotestsrc");
    // A quiet 440 Hz tone at a tenth of full volume.
    g_object_set(source, "is-live", TRUE, "freq", 440.0, "volume", 0.1, nullptr);
    return startAudioCapture(executor_, source, "Test microphone");
  }
  auto devices = listDevices("Audio/Source");
  // The microphone cannot be chosen: it is always the first Audio/Source, which is the default
  // when one reports itself as default.
  GstElement* source = devices.empty() ? nullptr : gst_device_create_element(devices.front().device, nullptr);
  std::string label = devices.empty() ? "" : devices.front().label;
  release(devices);
  if (!source) throw MediaError(MediaError::kNotFound, kDeviceNotFound);
  return startAudioCapture(executor_, source, label);
}

std::shared_ptr<MediaStream> MediaDevices::getUserMedia(const std::optional<std::string>& cameraId) const {
  // Both or nothing: a camera that started is stopped again when the microphone fails.
  auto video = camera(cameraId);
  std::shared_ptr<MediaTrack> audio;
  try {
    audio = microphone();
  } catch (...) {
    video->stop();
    throw;
  }
  auto stream = std::make_shared<MediaStream>();
  // The audio track is added first, so tracks() lists audio before video.
  stream->addTrack(audio);
  stream->addTrack(video);
  return stream;
}

bool MediaDevices::screenCaptureSupported() const {
  if (testSources_) return true;
  const char* display = std::getenv("DISPLAY");
  // Without a non-empty DISPLAY there is no X server to capture.
  if (!display || !*display) return false;
  ensureGstreamer();
  GstElementFactory* factory = gst_element_factory_find("ximagesrc");
  if (!factory) return false;
  // Only the factory's presence matters, so the reference from the lookup is dropped at once.
  gst_object_unref(factory);
  return true;
}

std::shared_ptr<MediaStream> MediaDevices::getDisplayMedia() const {
  if (!screenCaptureSupported()) throw MediaError(MediaError::kNotSupported, "Screen capture is not available");
  GstElement* source = nullptr;
  if (testSources_) {
    source = makeElement("videotestsrc");
    g_object_set(source, "is-live", TRUE, nullptr);
    gst_util_set_object_arg(G_OBJECT(source), "pattern", "gamut");
  } else {
    source = makeElement("ximagesrc");
    // Grabs the whole screen for each frame rather than only the regions that changed.
    g_object_set(source, "use-damage", FALSE, nullptr);
  }
  auto stream = std::make_shared<MediaStream>();
  stream->addTrack(startVideoCapture(executor_, source, "Screen", format_));
  return stream;
}

}  // namespace media
