// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
// velmira-prep: a filter that prepares text in any character set for the
// Velmira synthesiser, line by line.
#include "prep.h"
#include "velmira.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace velmira_prep {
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

void report_write_error() { std::fprintf(stderr, "velmira-prep: blad zapisu: %s\n", std::strerror(errno)); }

// Each piece through the synthesiser's library to standard output.
class Filter final : public PieceHandler {
 public:
  explicit Filter(const Settings &s) : settings_(s) {}

  bool piece(const char *text, std::size_t length) override {
    // A NUL would end the text for the library: it is dropped, the rest kept.
    text_.assign(text, length);
    if (std::memchr(text, '\0', length)) text_.erase(std::remove(text_.begin(), text_.end(), '\0'), text_.end());
    // Run-on never lengthens the text, so a size measured without it serves.
    const int32_t size = velmira_utf2iso(text_.c_str(), nullptr, VELMIRA_UTF2ISO_NEAR, 0);
    if (size == 0) return true;
    if (iso_.size() < static_cast<std::size_t>(size)) iso_.resize(static_cast<std::size_t>(size));
    velmira_utf2iso(text_.c_str(), iso_.data(),
                    VELMIRA_UTF2ISO_NEAR | (settings_.run_on ? VELMIRA_UTF2ISO_RUNON : 0), 0);
    if (settings_.markup)
      strip_markup(iso_.data(), stdout);
    else
      fwrite_unlocked(iso_.data(), 1, std::strlen(iso_.data()), stdout);
    if (std::ferror(stdout)) {
      report_write_error();
      failed_ = true;
      return false;
    }
    return true;
  }
  bool failed() const { return failed_; }

 private:
  const Settings &settings_;
  std::string text_;
  std::vector<char> iso_;
  bool failed_ = false;
};

// A closed standard stream is filled with /dev/null opened the other way, so
// that no descriptor the program opens later (iconv's modules) takes its
// number, and reading or writing it fails as it would have, with EBADF.
void hold_closed_streams() {
  if (fcntl(STDIN_FILENO, F_GETFD) < 0) open("/dev/null", O_WRONLY);
  if (fcntl(STDOUT_FILENO, F_GETFD) < 0) open("/dev/null", O_RDONLY);
}

}  // namespace
}  // namespace velmira_prep

int main(int argc, char **argv) {
  using namespace velmira_prep;
  hold_closed_streams();
  const Settings settings = parse_options(argc, argv);
  static char out_buffer[1 << 16];
  std::setvbuf(stdout, out_buffer, _IOFBF, sizeof out_buffer);
  Filter filter(settings);
  int status = recode_stream(STDIN_FILENO, settings.charset, filter);
  if (std::fflush(stdout) != 0 && !filter.failed()) {
    report_write_error();
    status = 1;
  }
  return status;
}
