#pragma once

#include <string>
#include <string_view>

#include <boost/json/value.hpp>

#include "core/base/clock.hpp"
#include "core/format/media_size.hpp"

// Small helpers every screen that shows or sends files shares.
namespace files {

// The public location of stored files: storage host + "/files/".
std::string storedFilesLocation(std::string_view storageHost);

// A media `url` counts as stored when it is text and lies under the storage service's public
// file location.
bool isStoredFile(const boost::json::value& url, std::string_view storageHost);
bool isStoredFile(std::string_view url, std::string_view storageHost);

// Display size of an image from its link. The service names stored images
// name.height.width.extension; its host has two dots, so the fourth and fifth dot-pieces of the
// whole link are the size. A stored link's name is read as under such a host whatever the host
// is (a test host such as 127.0.0.1 has three dots); other links are read whole.
format::MediaSize imageSize(std::string_view link, std::string_view storageHost);

// "image", "video", "audio" or "file", from a MIME type.
std::string mediaTypeOf(std::string_view mimeType);

// The current time in milliseconds written in base 36, strictly increasing within the run: when
// the clock has not advanced since the last id, the last value plus one.
std::string uniqueId(const base::Clock& clock);

std::string toBase36(std::uint64_t value);

}  // namespace files
