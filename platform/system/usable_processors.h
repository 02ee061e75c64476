// The processors this process may keep busy at once (its affinity mask and its cgroup's CPU
// quota, at least 1), for a program that sizes its own work by them, such as a batch of files
// encoded side by side. The same count sizes the codecs' worker pools.
//
//   const int jobs = GetUsableProcessorCount();
#pragma once

[[nodiscard]] int GetUsableProcessorCount();
