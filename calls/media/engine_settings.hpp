#pragma once

#include <string>
#include <vector>

#include "core/base/settings.hpp"

namespace media {

// Where the peer broker is: its host ("name" or "name:port", port 443 when absent), the path it
// serves under, its server key and its socket name. The broker is always reached over TLS.
struct BrokerSettings {
  std::string host;
  std::string path = "/";
  std::string key;
  std::string socketName;
  // The version text sent with the id request and on the socket.
  std::string version;
};

enum class AudioOutput {
  System,  // the system's default output
  None,    // decoded and dropped: tests, benchmarks, machines without sound
};

struct EngineSettings {
  BrokerSettings broker;
  // "stun://host:port", "turn://user:credential@host:port" or "turns://...". Empty: host
  // candidates only, which is all a call on one machine or one network needs.
  std::vector<std::string> iceServers;
  // Development: the extra trust anchor for the local broker's certificate.
  std::string caFile;
  // Development: moving test pictures and a tone instead of camera, microphone and screen.
  bool testSources = false;
  AudioOutput audioOutput = AudioOutput::System;
  // What the camera is asked for and what the call sends.
  int width = 640;
  int height = 480;
  int frameRate = 25;
  // How long received media wait for late packets.
  int jitterLatencyMs = 60;

  // The compiled deployment values: the broker host of `settings`, the key, socket name and ICE
  // list of the build, the version of the client.
  static EngineSettings compiled(const base::Settings& settings);
};

}  // namespace media
