#pragma once

#include <gio/gio.h>

#include <memory>

#include "shell/live_body.hpp"

namespace shell {

// A GInputStream over a LiveBody, for the web view to read an answer that keeps coming. Reads hand
// out the rest of the part in hand, then the newest part the producer left; a read that finds
// nothing waits, without holding any thread, until a part or the end arrives (0 bytes then). Only
// asynchronous reads are offered, and they run on the thread whose main context started them.
// Closing or dropping the stream abandons the body, which tells the producer to stop.
GInputStream* newLiveBodyStream(std::shared_ptr<LiveBody> body);

}  // namespace shell
