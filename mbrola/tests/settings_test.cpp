// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The settings record and its setter calls.
#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "voice_data.h"

using namespace velmira_mbrola;

namespace {

using Record = std::unique_ptr<ModMbrola, decltype(&velmira_CloseModMbrola)>;
// The deleter is part of the pointer type, so a record goes back through velmira_CloseModMbrola
// when the test ends, also when an ASSERT leaves it early.
Record new_record() { return Record(velmira_InitModMbrola(nullptr), &velmira_CloseModMbrola); }

}  // namespace

TEST(Settings, NewRecordHoldsExactlyTheDefaults) {
  Record mod = new_record();
  ASSERT_TRUE(mod);
  // Addresses are compared here, not contents: a new record points at the built-in tables and
  // holds no copies of them.
  EXPECT_EQ(mod->one_char_phones, one_char_table);
  EXPECT_EQ(mod->two_char_phones, two_char_table);
  EXPECT_EQ(mod->one_char_count, 47);
  EXPECT_EQ(mod->two_char_count, 39);
  EXPECT_EQ(mod->inton_model, &builtin_inton_model);
  const int32_t phrase_pause[16] = {100, 20, 180, 100, 50, 220, 15, 220, 150, 40, 80, 80, 50, 180, 15, 50};
  const int32_t break_pause[6] = {0, 400, 450, 600, 650, 1000};
  EXPECT_EQ(std::memcmp(mod->phrase_pause, phrase_pause, sizeof phrase_pause), 0);
  EXPECT_EQ(std::memcmp(mod->break_pause, break_pause, sizeof break_pause), 0);
  for (int i = 0; i < 10; ++i) {
    // Entries 1 and 2 are the exceptions: 1 raises pitch to 1.3, and 2 shortens to 0.8 and lowers
    // pitch to 0.6. Exact comparison works because these are stored literals, not computed
    // results.
    const double dur = i == 2 ? 0.8 : 1.0;
    const double pitch = i == 1 ? 1.3 : i == 2 ? 0.6 : 1.0;
    EXPECT_EQ(mod->mark_scale[i].dur_scale, dur) << i;
    EXPECT_EQ(mod->mark_scale[i].pitch_scale, pitch) << i;
  }
  EXPECT_EQ(mod->dur_i, 5);
  EXPECT_EQ(mod->dur_pause, 2);
  EXPECT_EQ(mod->punct_stretch, 5);
  EXPECT_EQ(mod->dur_double, 5);
  EXPECT_EQ(mod->min_final_dur, 100);
  EXPECT_EQ(mod->dur_I, 25);
  EXPECT_EQ(mod->dur_j, 1);
  EXPECT_EQ(mod->dur_sibilant, 4);
  EXPECT_EQ(mod->dur_f, 1);
  EXPECT_EQ(mod->dur_x, 5);
  EXPECT_EQ(mod->group_base, 20);
  EXPECT_EQ(mod->group_min, 50);
  // The f suffix matters: 0.2f and 0.2 are different numbers once both are widened to double.
  EXPECT_EQ(mod->group_factor, 0.2f);
  EXPECT_EQ(mod->flags, 0u);
  // The whole record, padding aside, is the defaults record.
  EXPECT_EQ(std::memcmp(mod.get(), &mod_mbrola_defaults, sizeof(ModMbrola)), 0);
}

TEST(Settings, RecordsAreIndependentOfEachOtherAndOfTheDefaults) {
  Record a = new_record(), b = new_record();
  ASSERT_NE(a.get(), b.get());
  velmira_ModMbrolaSetFlag(a.get(), MODF_MARKS, MODF_MARKS);
  velmira_ModMbrolaSetVoice(a.get(), 3, 33);
  EXPECT_EQ(a->flags, MODF_MARKS);
  // Only a was changed. If records shared storage with each other or with the defaults, one of
  // these four checks would show it.
  EXPECT_EQ(b->flags, 0u);
  EXPECT_EQ(b->punct_stretch, 5);
  EXPECT_EQ(mod_mbrola_defaults.flags, 0u);
  EXPECT_EQ(mod_mbrola_defaults.punct_stretch, 5);
}

TEST(Settings, SetFlagReplacesOnlyTheMaskedBits) {
  struct Case { uint32_t before, value, mask, after; };
  // The result is (before & ~mask) | (value & mask). In the first row 0x2 keeps its bit, and of
  // 0x5 only 0x4 lies under the mask, giving 0x6. A zero mask changes nothing, and a zero value
  // clears the masked bits, so 0x7 under mask 0x5 becomes 0x2.
  const Case cases[] = {
      {0x2, 0x5, 0x4, 0x6},
      {0x2, 0x5, 0x0, 0x2},
      {0x7, 0x0, 0x5, 0x2},
      {0x0, 0xffffffff, 0xffffffff, 0xffffffff},
  };
  Record mod = new_record();
  for (const Case &c : cases) {
    mod->flags = c.before;
    velmira_ModMbrolaSetFlag(mod.get(), c.value, c.mask);
    EXPECT_EQ(mod->flags, c.after) << std::hex << c.before << " " << c.value << " " << c.mask;
  }
}

TEST(Settings, SetVoiceSelectorThreeClampsPunctStretch) {
  struct Case { int value, stored; };
  // The stored range is 0 to 50 with both ends allowed: -7 is raised to 0, and 51 is lowered to
  // 50.
  const Case cases[] = {{-7, 0}, {0, 0}, {20, 20}, {50, 50}, {51, 50}};
  Record mod = new_record();
  for (const Case &c : cases) {
    velmira_ModMbrolaSetVoice(mod.get(), 3, c.value);
    EXPECT_EQ(mod->punct_stretch, c.stored) << c.value;
  }
}

TEST(Settings, SetVoiceOtherSelectorsChangeNothing) {
  Record mod = new_record();
  // The snapshot is taken before the calls, so the byte comparison at the end notices a change in
  // whichever field it happens.
  auto before = std::make_unique<ModMbrola>(*mod);
  velmira_ModMbrolaSetVoice(mod.get(), 1, 2.5);
  velmira_ModMbrolaSetVoice(mod.get(), 2, -1e9);
  // This selector is passed with no value after it, and the call must still leave the record
  // alone.
  velmira_ModMbrolaSetVoice(mod.get(), 4);
  velmira_ModMbrolaSetVoice(mod.get(), 0, 17);
  EXPECT_EQ(std::memcmp(mod.get(), before.get(), sizeof(ModMbrola)), 0);
}

TEST(Settings, InitIntonRestoresTheBuiltInModelAndStubsReportSuccess) {
  Record mod = new_record();
  // Clearing the pointer first makes the check meaningful, since a new record already holds the
  // built-in model.
  mod->inton_model = nullptr;
  EXPECT_EQ(velmira_InitInton(mod.get()), 1);
  EXPECT_EQ(mod->inton_model, &builtin_inton_model);
  int dummy = 0;
  EXPECT_EQ(velmira_ModMbrolaExtras(nullptr, &dummy), 1);
  EXPECT_EQ(velmira_ReadInton(&dummy, nullptr), 1);
  EXPECT_EQ(dummy, 0);
  // Closing a null record has no result to check; the test passes by returning from the call.
  velmira_CloseModMbrola(nullptr);
}
