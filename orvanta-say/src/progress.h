// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
// One progress line on a terminal's standard error, redrawn in place.
#ifndef ORVANTA_SAY_PROGRESS_H
#define ORVANTA_SAY_PROGRESS_H

#include <chrono>
#include <cstddef>
#include <string>

namespace say {

class Progress {
 public:
  explicit Progress(bool wanted);
  // done of total sentences (total_known once the input is read through).
  void update(size_t done, size_t total, bool total_known, double seconds_written);
  // Removes the line, if one was drawn.
  void clear();

  // The line itself, for the given state and time spent.
  static std::string line(size_t done, size_t total, bool total_known, double seconds_written, double elapsed);

 private:
  using clock = std::chrono::steady_clock;
  bool enabled_;
  bool drawn_ = false;
  clock::time_point start_;
  clock::time_point last_;
};

}  // namespace say

#endif
