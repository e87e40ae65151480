#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace diskimage {

// Reorders `jobs`, each of which makes the entry at the path `pathOf(job)`, so that jobs next
// to each other make entries in different folders where the folders allow: the first entry of
// every folder, then the second of every folder, and so on, each folder's entries in their
// order. The file system adds one entry to a folder at a time, so threads that take the jobs
// in this order seldom wait for each other.
template <typename Job, typename PathOf>
void spreadOverFolders(std::vector<Job> &jobs, PathOf pathOf) {
  std::unordered_map<std::string_view, size_t> seen;
  std::vector<std::pair<size_t, size_t>> order; // {place within its folder, index}
  order.reserve(jobs.size());
  for (size_t i = 0; i < jobs.size(); ++i) {
    const std::string_view path = pathOf(jobs[i]);
    const size_t slash = path.rfind('/');
    order.emplace_back(seen[path.substr(0, slash == path.npos ? 0 : slash)]++, i);
  }
  std::sort(order.begin(), order.end());
  std::vector<Job> spread;
  spread.reserve(jobs.size());
  for (const auto &[place, index] : order)
    spread.push_back(std::move(jobs[index]));
  jobs = std::move(spread);
}

} // namespace diskimage
