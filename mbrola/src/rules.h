// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: LGPL-2.1-or-later
// Duration rules: the matching shared by the phrase generator and the
// extra-phone call, and the extra-phone call itself.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>

#include "velmira_mbrola.h"

namespace velmira_mbrola {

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

}  // namespace velmira_mbrola
