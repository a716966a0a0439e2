// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: LGPL-2.1-or-later
// Duration rules: the matching shared by the phrase generator and the
// extra-phone call, and the extra-phone call itself.
#include <cstring>

#include "rules.h"
#include "scanner.h"
#include "sink.h"
#include "voice_data.h"

namespace velmira_mbrola {

// A record may bring phone tables of its own, whose ranges nothing has checked;
// a range that the rule table does not wholly hold is read as no rules.
std::span<const DurationRule> phone_rules(const MbrolaPhone *phone) {
  if (phone->rule_count <= 0 || phone->first_rule >= kRuleCount ||
      static_cast<uint64_t>(phone->rule_count) > kRuleCount - phone->first_rule)
    return {};
  return {duration_rules.data() + phone->first_rule, static_cast<std::size_t>(phone->rule_count)};
}

namespace {

// Byte tests in place of strcmp calls: every phone is matched against its
// rules, and most contexts differ from the neighbour's symbol at once.
bool is_one_char(const char *text, char c) { return text[0] == c && text[1] == '\0'; }

bool same_text(const char *a, const char *b) { return a[0] == b[0] && (a[0] == '\0' || std::strcmp(a + 1, b + 1) == 0); }

}  // namespace

bool left_context_matches(const char *context, const MbrolaPhone *prev) {
  if (!context)
    return true;
  if (is_one_char(context, '^'))
    return prev == nullptr;
  if (!prev)
    return false;
  if (is_one_char(context, '@'))
    return prev->is_vowel != 0;
  return same_text(context, prev->symbol);
}

bool right_context_matches(const char *context, const MbrolaPhone *next) {
  if (!context || is_one_char(context, '*'))
    return true;
  if (is_one_char(context, '$'))
    return next == nullptr;
  if (!next)
    return false;
  if (is_one_char(context, '@'))
    return next->is_vowel != 0;
  return same_text(context, next->symbol);
}

// A record may bring tables of its own, so a length is any int64: it is held
// at the int range first, and the sum cannot overflow.
int32_t apply_rule_length(const DurationRule &rule, int32_t duration) {
  if (rule.length == 0)
    return duration;
  const int32_t length = clamp_ms(rule.length);
  if (rule.flags & RULE_ADDLEN)
    return clamp_ms(int64_t{duration} + length);
  if (rule.flags & RULE_SUBLEN)
    return clamp_ms(int64_t{duration} - length);
  return length;
}

RuleMatch match_rules(const MbrolaPhone *phone, const MbrolaPhone *prev, const MbrolaPhone *next) {
  for (const DurationRule &rule : phone_rules(phone))
    if (left_context_matches(rule.left, prev) && right_context_matches(rule.right, next))
      return {apply_rule_length(rule, phone->duration), rule.flags};
  return {phone->duration, 0};
}

int32_t emit_extra_phone(const ModMbrola *mod, const char *symbol, const MbrolaPhone *right,
                         const MbrolaPhone *left, FILE *out, OutBuf *buf) {
  const char *cursor = symbol;
  const MbrolaPhone *phone = find_phone(mod, &cursor);
  if (!phone) {
    std::fprintf(stderr, "Mbrola: niezdefiniowany fonem '%s'\n", symbol);
    return 0;
  }
  if (phone->is_vowel) {
    std::fprintf(stderr, "Mbrola: ekstra fonem '%s' to samogloska\n", symbol);
    return 0;
  }
  int32_t duration = match_rules(phone, left, right).duration;
  if (!right && duration < mod->min_final_dur)
    duration = mod->min_final_dur;
  duration = written_ms(duration);
  char line[64];
  std::snprintf(line, sizeof line, "%s %d\n", phone->mbrola, duration);
  if (buf)
    send_outbuf(buf, line);
  if (out)
    std::fputs(line, out);
  return duration;
}

}  // namespace velmira_mbrola
