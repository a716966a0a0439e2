// Walks arbitrary bytes with the transcription scanner as the phrase generator
// does.  The text is an exactly sized heap copy, so a read past its
// terminator is caught by the address sanitizer.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "internal.h"

using namespace velmira;

namespace {

void check(bool ok) {
  if (!ok)
    std::abort();
}

void walk(const char *text, std::size_t length, bool with_outs) {
  const char *terminator = text + length;
  const char *p = text;
  for (;;) {
    const char *end = nullptr;
    int32_t punct = -1, digit = -1, mark = -1, separated = -1;
    const MbrolaPhone *phone = with_outs
        ? scan_phone(&mod_mbrola_defaults, p, &end, &punct, &digit, &mark, &separated)
        : scan_phone(&mod_mbrola_defaults, p, &end, nullptr, nullptr, nullptr, nullptr);
    check(end != nullptr && end >= p && end <= terminator);
    if (!phone) {
      // Stopped at the terminator or at a character that begins no phone.
      const char *cursor = end;
      check(*end == '\0' || find_phone(&mod_mbrola_defaults, &cursor) == nullptr);
      check(punct == -1 && digit == -1 && mark == -1 && separated == -1);
      return;
    }
    check(end > p);
    // The phone's symbol stands right before end.
    bool two = phone >= two_char_table && phone < two_char_table + kTwoCharCount;
    check(two ? end - p >= 2 && std::strncmp(end - 2, phone->symbol, 2) == 0 : end[-1] == phone->symbol[0]);
    if (with_outs) {
      check(punct >= 0 && punct <= 3);
      check(digit == 0 || (digit >= '0' && digit <= '9'));
      check(mark == -1 || mark == 1 || mark == 2);
      check(separated == 0 || separated == 1);
    }
    p = end;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  char *text = static_cast<char *>(std::malloc(size + 1));
  if (!text)
    return 0;
  if (size)
    std::memcpy(text, data, size);
  text[size] = '\0';
  std::size_t length = std::strlen(text);
  walk(text, length, true);
  walk(text, length, false);
  std::free(text);
  return 0;
}
