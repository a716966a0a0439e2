// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <cstdio>

#include <sched.h>

#include "standin.h"

namespace standin {

long mem_available_kib() {
  FILE *f = std::fopen("/proc/meminfo", "re");
  if (f == nullptr) return -1;
  char line[256];
  long kib = -1;
  while (kib < 0 && std::fgets(line, sizeof line, f) != nullptr)
    if (std::sscanf(line, "MemAvailable: %ld kB", &kib) != 1) kib = -1;
  std::fclose(f);
  return kib;
}

int workers_for(int cpus, long available_kib) {
  int n = std::clamp(cpus, 1, max_default_workers);
  // The budget is 65536 KiB a worker: 262144 KiB allow 4, while 65535 divide to 0 and are raised
  // to 1.
  if (available_kib >= 0) n = std::min<long>(n, std::max<long>(1, available_kib / (worker_budget_mib * 1024L)));
  return n;
}

int default_workers() {
  cpu_set_t set;
  // When the affinity cannot be read, one processor is assumed.
  int cpus = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
  return workers_for(cpus, mem_available_kib());
}

}  // namespace standin
