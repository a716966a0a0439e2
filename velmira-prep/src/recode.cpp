// Recoding a line from its character set to UTF-8 with iconv: a measuring pass
// through a small scratch area, then one filling pass into a buffer of the
// measured size.
#include "prep.h"

#include <cerrno>
#include <cstdio>
#include <iconv.h>

namespace velmira {
namespace {

// Owns one conversion descriptor.
class Conversion {
 public:
  explicit Conversion(const char *from) : cd_(iconv_open("UTF-8", from)) {}
  ~Conversion() {
    if (ok()) iconv_close(cd_);
  }
  Conversion(const Conversion &) = delete;
  Conversion &operator=(const Conversion &) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  std::size_t operator()(char **in, std::size_t *in_left, char **out, std::size_t *out_left) {
    return iconv(cd_, in, in_left, out, out_left);
  }
  void reset() { iconv(cd_, nullptr, nullptr, nullptr, nullptr); }

 private:
  iconv_t cd_;
};

// A failed call that makes no output at all means the input stops at a byte
// sequence that is invalid or cut, as a full scratch area always takes a
// character.  A call that succeeds may make nothing (a byte-order mark or a
// shift sequence alone): that is valid input, not an error.
std::optional<std::size_t> measure(Conversion &conv, const char *text, std::size_t length) {
  char *in = const_cast<char *>(text);
  std::size_t in_left = length;
  std::size_t total = 0;
  while (in_left > 0) {
    char scratch[256];
    char *out = scratch;
    std::size_t out_left = sizeof scratch;
    const std::size_t rc = conv(&in, &in_left, &out, &out_left);
    const std::size_t made = sizeof scratch - out_left;
    if (made == 0 && rc == static_cast<std::size_t>(-1)) return std::nullopt;
    total += made;
  }
  return total;
}

}  // namespace

bool is_utf8_charset(const char *charset) {
  const char *want = "UTF-8";
  for (;; ++charset, ++want) {
    unsigned char c = static_cast<unsigned char>(*charset);
    if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
    if (c != static_cast<unsigned char>(*want)) return false;
    if (c == '\0') return true;
  }
}

std::optional<std::string> recode_to_utf8(const char *text, std::size_t length, const char *charset) {
  Conversion conv(charset);
  if (!conv.ok()) {
    std::perror(charset);
    return std::nullopt;
  }
  const std::optional<std::size_t> total = measure(conv, text, length);
  if (!total) {
    std::perror("iconv");
    return std::nullopt;
  }
  std::string result(*total, '\0');
  conv.reset();
  char *in = const_cast<char *>(text);
  std::size_t in_left = length;
  char *out = result.data();
  std::size_t out_left = *total;
  conv(&in, &in_left, &out, &out_left);
  if (in_left > 0) {
    std::perror("iconv");
    return std::nullopt;
  }
  return result;
}

}  // namespace velmira
