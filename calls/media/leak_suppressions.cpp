// GLib keeps its first table of interned names when the table grows (other threads may still read
// it) and so leaks it on purpose; GStreamer always makes it grow. GLib is built without frame
// pointers, so the sanitizer build's quick stack walk ends inside it and the report shows GLib's
// allocator and nothing more. Allocations made by GLib itself are therefore passed over; those
// made by this code, on the core thread or in GStreamer's callbacks, are still reported.
extern "C" const char* __lsan_default_suppressions() { return "leak:libglib-2.0.so\n"; }
