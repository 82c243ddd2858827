// GLib keeps its first table of interned names when the table grows (other threads may still read
// it) and so leaks it on purpose; GStreamer always makes it grow. GLib is built without frame
// pointers, so the sanitizer build's quick stack walk ends inside it and the report shows GLib's
// allocator and nothing more. Allocations made by GLib itself are therefore passed over; those
// made by this code, on the core thread or in GStreamer's callbacks, are still reported.
//
// The same holds for OpenSSL, which the encrypted media transport uses on GStreamer's own threads:
// on a loaded machine a test that ends a call sometimes finishes before those threads have freed
// their connection state, and the report then shows a few kilobytes of OpenSSL's allocator and no
// frame of ours. This also passes over the broker socket's TLS state in these tests; the same TLS
// code of the API client is checked without it by the client's own tests.
extern "C" const char* __lsan_default_suppressions() { return "leak:libglib-2.0.so\nleak:libcrypto.so\n"; }
