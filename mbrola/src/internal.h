// Declarations shared inside libvelmira_mbrola: the built-in tables and the
// building blocks of the phrase generator.  The owner of each block is the
// source file named in its heading.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>

#include "velmira_mbrola.h"

namespace velmira {

// ---- voice_data.cpp: built-in data, constant for the life of the module ----
inline constexpr int32_t kTwoCharCount = 39;
inline constexpr int32_t kOneCharCount = 47;
inline constexpr std::size_t kRuleCount = 296;

extern const MbrolaPhone two_char_table[kTwoCharCount];
extern const MbrolaPhone one_char_table[kOneCharCount];
extern const DurationRule duration_rules[kRuleCount];
// Stands in for the next phone where an intonation break falls.
extern const MbrolaPhone pause_phone;
extern const ModMbrola mod_mbrola_defaults;

// Small tables read by the intonation planner and the phrase analysis.
extern const int32_t level_fall_floor[8];   // 1/256 model steps, by accent level
extern const int8_t tail_pattern[5];
extern const int32_t level_range[8];        // 1/256 model steps, by accent level
extern const uint8_t type_contour_map[7];   // phrase type to model row
extern const int32_t punct_level[4];        // punctuation class to accent level

// Defined with the intonation tables (the part of voice_data.cpp below its
// intonation marker).
extern const IntonModel builtin_inton_model;

// ---- sink.cpp: output ------------------------------------------------------
// Longest capacity an OutBuf may reach: the largest 1024 * 2^k in an int32.
inline constexpr int32_t kOutBufMaxCapacity = 1 << 30;
// One formatted line goes to the buffer when given, else to the stream.
void write_line(OutBuf *buf, FILE *out, const char *line);
// " %d %s%d.%02d": the value truncated toward zero at the hundredths; a
// value that truncates to zero carries no sign.  No line end.
void write_pitch_point(OutBuf *buf, FILE *out, int32_t position, double value);
// The one diagnostic of a phrase that memory cut short, on standard error.
void report_no_memory();

// ---- scanner.cpp: the transcription scanner ---------------------------------
// The phone whose symbol begins the text at *cursor (two-character table
// first), advancing *cursor past it; null, cursor untouched, when none.
const MbrolaPhone *find_phone(const ModMbrola *mod, const char **cursor);
// Skips separators, punctuation and marks up to the next phone.  end is
// always written when given; punct, digit and separated only when a phone is
// found; mark only when a phone is found and a mark with s or b preceded it.
const MbrolaPhone *scan_phone(const ModMbrola *mod, const char *text, const char **end,
                              int32_t *punct, int32_t *digit, int32_t *mark, int32_t *separated);

// ---- rules.cpp: duration rules -----------------------------------------------
struct RuleMatch {
  int32_t duration;   // ms after the matched rule's length
  uint64_t flags;     // the matched rule's flags, 0 when none matched
};
// The phone's own consecutive rules, in table order.
std::span<const DurationRule> phone_rules(const MbrolaPhone *phone);
// Context tests of the shared rule semantics.  "^" matches only when there is
// no previous phone and "$" only when there is no next phone; the phrase
// generator adds its own phrase-edge and vowel-pair cases on top.
bool left_context_matches(const char *context, const MbrolaPhone *prev);
bool right_context_matches(const char *context, const MbrolaPhone *next);
// The duration after a matched rule: grown, shrunk or set by its length.
int32_t apply_rule_length(const DurationRule &rule, int32_t duration);
// First matching rule of the phone, or its base duration with no flags.
RuleMatch match_rules(const MbrolaPhone *phone, const MbrolaPhone *prev, const MbrolaPhone *next);
// Looks the extra phone up, times it, and writes "%s %d\n" to each sink that
// is given.  0 and a message on standard error when the symbol is unknown or
// a vowel.
int32_t emit_extra_phone(const ModMbrola *mod, const char *symbol, const MbrolaPhone *right,
                         const MbrolaPhone *left, FILE *out, OutBuf *buf);

}  // namespace velmira
