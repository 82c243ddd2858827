#pragma once

namespace devservice {

class DevService;

// Health check, token refresh and validation, and the error-report collector.
void addCoreRoutes(DevService& service);
// The controls as HTTP routes under /dev/v1/, for a double running as its own program.
void addControlRoutes(DevService& service);

}  // namespace devservice
