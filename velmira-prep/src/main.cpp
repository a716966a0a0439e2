// velmira-prep: a filter that prepares text in any character set for the
// Velmira synthesiser, line by line.
#include "prep.h"
#include "velmira.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>

namespace velmira {
namespace {

// -h asks for the text and gets success; a rejected option is a usage error,
// which a script calling the filter must be able to tell apart.
[[noreturn]] void usage(const char *program, int status) {
  std::fprintf(stderr, "Sposob uzycia:\n%s [-h] [-R] [-H] [kodowanie]\n", program);
  std::exit(status);
}

struct Settings {
  bool markup = false;
  bool run_on = false;
  const char *charset = "UTF-8";
};

Settings parse_options(int argc, char **argv) {
  Settings s;
  int opt;
  while ((opt = getopt(argc, argv, "hHR")) != -1) {
    switch (opt) {
      case 'H': s.markup = true; break;
      case 'R': s.run_on = true; break;
      case 'h': usage(argv[0], 0);
      default: usage(argv[0], 2);
    }
  }
  if (optind < argc) s.charset = argv[optind];
  return s;
}

// False when the line cannot be recoded; the reason is already reported.
bool handle_line(const Settings &s, const char *line) {
  std::optional<std::string> recoded;
  if (!is_utf8_charset(s.charset)) {
    recoded = recode_to_utf8(line, std::strlen(line), s.charset);
    if (!recoded) return false;
  }
  const char *text = recoded ? recoded->c_str() : line;
  // Run-on never lengthens the text, so a size measured without it serves.
  const int32_t size = velmira_utf2iso(text, nullptr, VELMIRA_UTF2ISO_NEAR, 0);
  if (size == 0) return true;
  std::unique_ptr<char[]> buffer(new char[static_cast<std::size_t>(size)]);
  velmira_utf2iso(text, buffer.get(), VELMIRA_UTF2ISO_NEAR | (s.run_on ? VELMIRA_UTF2ISO_RUNON : 0), 0);
  recoded.reset();
  if (s.markup)
    strip_markup(buffer.get(), stdout);
  else
    std::fputs(buffer.get(), stdout);
  return true;
}

}  // namespace
}  // namespace velmira

int main(int argc, char **argv) {
  const velmira::Settings settings = velmira::parse_options(argc, argv);
  char line[velmira::kLineBuffer];
  while (std::fgets(line, sizeof line, stdin)) {
    if (!velmira::handle_line(settings, line)) return 1;
  }
  return 0;
}
