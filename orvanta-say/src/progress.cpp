// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "progress.h"

#include <cstdio>

#include <unistd.h>

namespace say {

namespace {

// A short job finishes before the line would help; then it is redrawn at
// most this often.
constexpr double quiet_start = 0.5;
constexpr double redraw_every = 0.1;

}  // namespace

Progress::Progress(bool wanted) : enabled_(wanted && isatty(2) == 1), start_(clock::now()), last_(start_) {}

std::string Progress::line(size_t done, size_t total, bool total_known, double seconds_written, double elapsed) {
  char text[160];
  if (!total_known || total == 0) {
    std::snprintf(text, sizeof text, "zdania %zu, %.1f s mowy", done, seconds_written);
    return text;
  }
  double left = done > 0 ? elapsed / static_cast<double>(done) * static_cast<double>(total - done) : 0.0;
  std::snprintf(text, sizeof text, "zdania %zu z %zu (%d%%), %.1f s mowy, zostalo ok. %.0f s", done, total,
                static_cast<int>(100.0 * static_cast<double>(done) / static_cast<double>(total)), seconds_written,
                left);
  return text;
}

void Progress::update(size_t done, size_t total, bool total_known, double seconds_written) {
  if (!enabled_) return;
  clock::time_point now = clock::now();
  double elapsed = std::chrono::duration<double>(now - start_).count();
  if (elapsed < quiet_start || std::chrono::duration<double>(now - last_).count() < redraw_every) return;
  last_ = now;
  // Carriage return and erase to the end of the line: redrawn in place.
  std::fprintf(stderr, "\r%s\033[K", line(done, total, total_known, seconds_written, elapsed).c_str());
  std::fflush(stderr);
  drawn_ = true;
}

void Progress::clear() {
  if (!drawn_) return;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  drawn_ = false;
}

}  // namespace say
