/*
 * Builds a map from each numeric /proc entry to its parent pid, read from its stat line, then
 * walks that map from root, adding every process whose parent is already listed.
 */
#include "bench/process_tree.hpp"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace bench {

std::vector<pid_t> processTree(pid_t root) {
  std::map<pid_t, pid_t> parents;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    auto name = entry.path().filename().string();
    if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    // Processes that exit while being read, or whose stat can't be read, are skipped.
    if (!std::getline(stat, line)) continue;
    // pid (comm) state ppid ...: the command may hold blanks, so read after its closing parenthesis.
    auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    // close + 2 skips the parenthesis and the blank after it, leaving the state letter first and
    // then the parent pid.
    std::istringstream rest(line.substr(close + 2));
    char state;
    pid_t parent;
    rest >> state >> parent;
    parents[std::stoi(name)] = parent;
  }
  // tree grows while it is scanned, so found children are scanned in turn; root is listed first
  // even if /proc no longer has it.
  std::vector<pid_t> tree{root};
  for (std::size_t i = 0; i < tree.size(); ++i)
    for (const auto& [pid, parent] : parents)
      if (parent == tree[i]) tree.push_back(pid);
  return tree;
}

}  // namespace bench
