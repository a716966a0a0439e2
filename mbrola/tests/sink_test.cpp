// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The output sink: buffer growth, pitch-point formatting and the break lines.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "sink.h"

using namespace velmira_mbrola;

namespace {

// Deriving from OutBuf lets &buf go straight to the sink calls. It starts with no block and zero
// length and capacity, and the destructor releases whatever block the appends left in data.
struct Buf : OutBuf {
  Buf() : OutBuf{nullptr, 0, 0} {}
  ~Buf() { std::free(data); }
  // A buffer that was never written has null data, which reads as empty text here, so cases that
  // expect no output can compare with "".
  std::string text() const { return data ? std::string(data) : std::string(); }
};

// A stream whose contents can be read back after closing.
struct MemStream {
  // bytes and size must be declared before file. Members are initialised in declaration order, and
  // open_memstream stores their addresses, so a later initialiser would overwrite what the stream
  // had put there.
  char *bytes = nullptr;
  std::size_t size = 0;
  FILE *file = open_memstream(&bytes, &size);
  // The stream is closed before the block is freed, because fclose may still write to the block
  // and update bytes. The block itself belongs to the caller.
  ~MemStream() { if (file) std::fclose(file); std::free(bytes); }
  std::string text() {
    // bytes and size are current only after a flush or a close, so reading them without this could
    // miss text that was just written.
    std::fflush(file);
    return std::string(bytes, size);
  }
};

}  // namespace

TEST(OutBufAppend, FirstAppendAllocates1024) {
  Buf buf;
  send_outbuf(&buf, "ab");
  EXPECT_EQ(buf.capacity, 1024);
  EXPECT_EQ(buf.length, 2);
  EXPECT_STREQ(buf.data, "ab");
}

TEST(OutBufAppend, EmptyTextStillMakesTheFirstAllocation) {
  Buf buf;
  send_outbuf(&buf, "");
  EXPECT_EQ(buf.capacity, 1024);
  EXPECT_EQ(buf.length, 0);
  ASSERT_NE(buf.data, nullptr);
  EXPECT_STREQ(buf.data, "");
}

TEST(OutBufAppend, GrowsOnlyWhenTheTerminatorWouldNotFit) {
  struct Case { int appended; int capacity; };
  // After 1020 characters, 3 more plus the terminator make exactly 1024 and fit. With 4 more the
  // need is 1025, so the capacity doubles to 2048. The last row needs 1020 + 1032 + 1 = 2053,
  // which takes two doublings in a single append.
  const Case cases[] = {{3, 1024}, {4, 2048}, {1028 + 4, 4096}};
  for (const Case &c : cases) {
    Buf buf;
    send_outbuf(&buf, std::string(1020, 'x').c_str());
    ASSERT_EQ(buf.capacity, 1024);
    send_outbuf(&buf, std::string(c.appended, 'y').c_str());
    EXPECT_EQ(buf.capacity, c.capacity) << c.appended;
    EXPECT_EQ(buf.length, 1020 + c.appended);
    EXPECT_EQ(buf.text(), std::string(1020, 'x') + std::string(c.appended, 'y'));
  }
}

TEST(OutBufAppend, ManyLinesKeepLengthBelowCapacity) {
  Buf buf;
  std::string want;
  for (int i = 0; i < 5000; ++i) {
    std::string line = "a " + std::to_string(i) + "\n";
    send_outbuf(&buf, line.c_str());
    want += line;
    // Length strictly below capacity after each append means there is still room for the
    // terminator.
    ASSERT_LT(buf.length, buf.capacity);
  }
  EXPECT_EQ(buf.text(), want);
  EXPECT_EQ(buf.length, static_cast<int32_t>(want.size()));
}

// A buffer at the largest capacity cannot grow further: the append is
// refused and the text stays.  (The record claims more room than its block
// has, so the test would also catch any write.)
TEST(OutBufAppend, AppendPastTheLargestCapacityLeavesTheTextIntact) {
  char *block = static_cast<char *>(std::malloc(8));
  std::strcpy(block, "keep");
  // Two more characters would bring the length to the maximum itself and leave no place for the
  // terminator, so this is the smallest overflow. A plain OutBuf is used, and the block is freed
  // by hand below.
  OutBuf buf{block, kOutBufMaxCapacity - 2, kOutBufMaxCapacity};
  send_outbuf(&buf, "ab");
  EXPECT_EQ(buf.data, block);
  EXPECT_EQ(buf.length, kOutBufMaxCapacity - 2);
  EXPECT_EQ(buf.capacity, kOutBufMaxCapacity);
  EXPECT_STREQ(block, "keep");
  std::free(block);
}

TEST(PitchPoint, TruncatesTowardZeroAtHundredths) {
  struct Case { double value; const char *text; };
  // The value times 100 is cut to a whole number, so binary rounding shows: 0.29 * 100 is slightly
  // below 29 and prints 0.28, and 1.15 prints 1.14. -0.5 must keep its sign although its whole
  // part is 0, while -0.004 is cut to 0 and prints without one.
  const Case cases[] = {
      {1.3, " 50 1.30"},     {-0.5, " 50 -0.50"},  {-1.234, " 50 -1.23"}, {2.999, " 50 2.99"},
      {-0.004, " 50 0.00"},  {0.29, " 50 0.28"},   {1.15, " 50 1.14"},    {0.0, " 50 0.00"},
      {191.0, " 50 191.00"}, {-12.07, " 50 -12.07"}, {0.05, " 50 0.05"},
  };
  for (const Case &c : cases) {
    Buf buf;
    write_pitch_point(&buf, nullptr, 50, c.value);
    EXPECT_EQ(buf.text(), c.text) << c.value;
  }
}

TEST(PitchPoint, HugeAndNotANumberValuesStayDefined) {
  Buf buf;
  write_pitch_point(&buf, nullptr, 0, 1e300);
  write_pitch_point(&buf, nullptr, 0, -1e300);
  write_pitch_point(&buf, nullptr, 0, std::nan(""));
  // The hundredths are held within plus or minus 2147483647, which prints as 21474836.47, and
  // not-a-number becomes 0. All three points land in one buffer, one after another.
  EXPECT_EQ(buf.text(), " 0 21474836.47 0 -21474836.47 0 0.00");
}

TEST(PitchPoint, GoesToTheBufferWhenGivenElseToTheStream) {
  Buf buf;
  MemStream stream;
  // With both sinks given the buffer takes the text and the stream must stay empty.
  write_pitch_point(&buf, stream.file, 100, 146.0);
  EXPECT_EQ(buf.text(), " 100 146.00");
  EXPECT_EQ(stream.text(), "");
  write_pitch_point(nullptr, stream.file, 0, 191.5);
  EXPECT_EQ(stream.text(), " 0 191.50");
}

TEST(BreakCalls, WriteThePauseOfStrengthsOneToFive) {
  std::unique_ptr<ModMbrola, decltype(&velmira_CloseModMbrola)> mod(velmira_InitModMbrola(nullptr),
                                                                     &velmira_CloseModMbrola);
  struct Case { int strength; const char *line; };
  const Case cases[] = {
      {0, ""}, {6, ""}, {-1, ""}, {1, "_ 400\n"}, {2, "_ 450\n"},
      {3, "_ 600\n"}, {4, "_ 650\n"}, {5, "_ 1000\n"},
  };
  for (const Case &c : cases) {
    MemStream stream;
    velmira_ModMbrolaBreak(mod.get(), stream.file, c.strength);
    EXPECT_EQ(stream.text(), c.line) << c.strength;
    Buf buf;
    velmira_ModMbrolaBreakP(mod.get(), &buf, c.strength);
    EXPECT_EQ(buf.text(), c.line) << c.strength;
  }
  // The pause is read from the record at call time, so a change made after creation shows in the
  // next break line.
  mod->break_pause[3] = 7;
  Buf buf;
  velmira_ModMbrolaBreakP(mod.get(), &buf, 3);
  EXPECT_EQ(buf.text(), "_ 7\n");
}
