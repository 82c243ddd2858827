#pragma once

#include <sys/types.h>

#include <vector>

namespace bench {

// The process and every process started under it (a window's web processes), read from /proc.
std::vector<pid_t> processTree(pid_t root);

}  // namespace bench
