// The tests' precompiled header is made from this target (cmake/Pch.cmake); it has no code of its own.
