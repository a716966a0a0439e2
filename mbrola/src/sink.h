// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: LGPL-2.1-or-later
// The output sink: one formatted line to the caller's buffer or stream, the
// pitch-point writer and the diagnostic of a phrase that memory cut short.
#pragma once

#include <cstdint>
#include <cstdio>

#include "velmira_mbrola.h"

namespace velmira_mbrola {

// Longest capacity an OutBuf may reach: the largest 1024 * 2^k in an int32.
inline constexpr int32_t kOutBufMaxCapacity = 1 << 30;
// One formatted line goes to the buffer when given, else to the stream.
void write_line(OutBuf *buf, FILE *out, const char *line);
// " %d %s%d.%02d": the value truncated toward zero at the hundredths; a
// value that truncates to zero carries no sign.  No line end.
void write_pitch_point(OutBuf *buf, FILE *out, int32_t position, double value);
// The one diagnostic of a phrase that memory cut short, on standard error.
void report_no_memory();

// A host may write any value into the fields of its settings record, so the
// timing of a phone is computed in a wider type and brought back to the int
// range here, as the pitch points are: no sum, product or conversion can
// overflow.  A product is truncated toward zero; NaN gives 0.
int32_t clamp_ms(int64_t ms);
int32_t clamp_ms(double ms);
// A duration as it is written: never negative.
inline int32_t written_ms(int32_t ms) { return ms < 0 ? 0 : ms; }

}  // namespace velmira_mbrola
