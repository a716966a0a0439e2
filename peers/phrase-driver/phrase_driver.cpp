// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
// phrase-driver: a stand-in for the synthesiser that loads
// libvelmira_mbrola.so.0 by name, binds every export with dlsym as the
// synthesiser does, and turns the phrases of its standard input into MBROLA
// text on its standard output.
#include <dlfcn.h>
#include <getopt.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "velmira_mbrola.h"

namespace {

// Reads phrases line by line and passes each to a module loaded at run time, through a table of
// function pointers filled before the first call. One module instance serves the whole input: it
// is created, given its intonation, flags and optional stretch, fed the phrases, then closed
// before the library is unloaded. A line may carry its own mode, and the output goes straight to a
// stream or through a buffer. The exit status is 0 on success, 1 for a load, memory, read or write
// failure and 2 for bad options.
constexpr const char *kLibrary = "libvelmira_mbrola.so.0";

const char kUsage[] =
    "Uzycie: phrase-driver [-l BIBLIOTEKA] [-m TRYB] [-f FLAGI] [-s WARTOSC] [-P] [-b SILA] [-h|--help]\n"
    "Czyta frazy z wejscia, po jednej w wierszu: TRYB, tabulator i transkrypcja,\n"
    "albo sama transkrypcja (wtedy z trybem z -m), i pisze tekst MBROLA na wyjscie.\n"
    "  -l BIBLIOTEKA  sciezka modulu (domyslnie libvelmira_mbrola.so.0 obok programu,\n"
    "                 a gdy go tam nie ma, wedlug LD_LIBRARY_PATH)\n"
    "  -m TRYB        tryb frazy dla wierszy bez trybu (domyslnie 0)\n"
    "  -f FLAGI       bity opcji modulu: 1 grupy, 2 miekkie przerwy, 4 komentarze\n"
    "  -s WARTOSC     wydluzenie samogloski za znak interpunkcji, 0..50 ms\n"
    "  -P             przez bufor (velmira_ModMbrolaGenPhraseP) zamiast strumienia\n"
    "  -b SILA        przerwa o sile 1..5 miedzy frazami\n"
    "  -h, --help     ta pomoc\n";

// Every export of the module, bound by name.
struct Module {
  void *handle = nullptr;
  // The pointer types follow the header's declarations through decltype, which evaluates nothing,
  // so the program need not be linked against the module.
  decltype(&velmira_InitModMbrola) InitModMbrola = nullptr;
  decltype(&velmira_CloseModMbrola) CloseModMbrola = nullptr;
  decltype(&velmira_ModMbrolaSetFlag) SetFlag = nullptr;
  decltype(&velmira_ModMbrolaSetVoice) SetVoice = nullptr;
  decltype(&velmira_ModMbrolaExtras) Extras = nullptr;
  decltype(&velmira_InitInton) InitInton = nullptr;
  decltype(&velmira_ReadInton) ReadInton = nullptr;
  decltype(&send_outbuf) SendOutbuf = nullptr;
  decltype(&velmira_ModMbrolaBreak) Break = nullptr;
  decltype(&velmira_ModMbrolaBreakP) BreakP = nullptr;
  decltype(&velmira_ModMbrolaGenPhrase) GenPhrase = nullptr;
  decltype(&velmira_ModMbrolaGenPhraseP) GenPhraseP = nullptr;
};

template <typename F>
bool bind(void *handle, const char *name, F &slot, const char *path) {
  slot = reinterpret_cast<F>(dlsym(handle, name));
  if (!slot) std::fprintf(stderr, "phrase-driver: brak funkcji %s w %s\n", name, path);
  return slot != nullptr;
}

// The module beside the program, when there is one; else the bare name, which
// the dynamic loader looks for along LD_LIBRARY_PATH and its usual places.
std::string default_library() {
  char self[PATH_MAX];
  // readlink adds no terminator, hence the byte held back for the one stored below.
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n > 0) {
    self[n] = '\0';
    std::string beside(self);
    // Keeps the last slash: /opt/bin/phrase-driver leaves /opt/bin/ for the library name to
    // follow.
    beside.erase(beside.find_last_of('/') + 1);
    beside += kLibrary;
    if (access(beside.c_str(), R_OK) == 0) return beside;
  }
  return kLibrary;
}

// When a function is missing the handle stays open in m and the caller has to close it; after a
// failed dlopen it is null.
bool load(Module &m, const std::string &path) {
  // RTLD_NOW makes an unresolved function symbol fail here rather than in the middle of a phrase.
  m.handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!m.handle) {
    std::fprintf(stderr, "phrase-driver: nie mozna zaladowac %s: %s\n", path.c_str(), dlerror());
    return false;
  }
  const char *p = path.c_str();
  bool ok = true;
  // &= does not stop at the first failure as && would, so one run reports every missing function.
  ok &= bind(m.handle, "velmira_InitModMbrola", m.InitModMbrola, p);
  ok &= bind(m.handle, "velmira_CloseModMbrola", m.CloseModMbrola, p);
  ok &= bind(m.handle, "velmira_ModMbrolaSetFlag", m.SetFlag, p);
  ok &= bind(m.handle, "velmira_ModMbrolaSetVoice", m.SetVoice, p);
  ok &= bind(m.handle, "velmira_ModMbrolaExtras", m.Extras, p);
  ok &= bind(m.handle, "velmira_InitInton", m.InitInton, p);
  ok &= bind(m.handle, "velmira_ReadInton", m.ReadInton, p);
  ok &= bind(m.handle, "send_outbuf", m.SendOutbuf, p);
  ok &= bind(m.handle, "velmira_ModMbrolaBreak", m.Break, p);
  ok &= bind(m.handle, "velmira_ModMbrolaBreakP", m.BreakP, p);
  ok &= bind(m.handle, "velmira_ModMbrolaGenPhrase", m.GenPhrase, p);
  ok &= bind(m.handle, "velmira_ModMbrolaGenPhraseP", m.GenPhraseP, p);
  return ok;
}

// Takes the whole text or nothing, and leaves value alone on failure. Base 0 also accepts 0x10 as
// 16 and 010 as 8. errno is cleared first because strtol reports overflow through it and does not
// reset it on success.
bool parse_int(const char *text, long low, long high, long &value) {
  char *end = nullptr;
  errno = 0;
  long v = std::strtol(text, &end, 0);
  if (errno || end == text || *end || v < low || v > high) return false;
  value = v;
  return true;
}

struct Options {
  std::string library;
  int32_t mode = 0;
  uint32_t flags = 0;
  // Tells an explicit -s 0 from no -s at all, in which case SetVoice is not called.
  bool set_stretch = false;
  long stretch = 0;
  bool buffer = false;
  int32_t pause = 0;     // break strength between phrases, 0 for none
};

// 0 to go on, -1 after -h (the help is out, success), else the exit status of
// a bad option.
int parse_options(int argc, char **argv, Options &o) {
  int c;
  long v;
  static const option long_options[] = {{"help", no_argument, nullptr, 'h'}, {nullptr, 0, nullptr, 0}};
  while ((c = getopt_long(argc, argv, "l:m:f:s:Pb:h", long_options, nullptr)) != -1) {
    switch (c) {
      case 'l': o.library = optarg; break;
      case 'm':
        if (!parse_int(optarg, INT32_MIN, INT32_MAX, v)) goto bad;
        o.mode = static_cast<int32_t>(v);
        break;
      case 'f':
        if (!parse_int(optarg, 0, UINT32_MAX, v)) goto bad;
        o.flags = static_cast<uint32_t>(v);
        break;
      case 's':
        if (!parse_int(optarg, INT32_MIN, INT32_MAX, v)) goto bad;
        o.stretch = v;
        o.set_stretch = true;
        break;
      case 'P': o.buffer = true; break;
      case 'b':
        if (!parse_int(optarg, 1, 5, v)) goto bad;
        o.pause = static_cast<int32_t>(v);
        break;
      case 'h': std::fputs(kUsage, stdout); return -1;
      default: goto bad;
    }
  }
  if (optind != argc) goto bad;
  return 0;
bad:
  std::fputs(kUsage, stderr);
  return 2;
}

// "MODE<TAB>TRANSCRIPTION": a transcription never begins with a number
// followed by a tab, so a line without one is a transcription alone.
const char *split_mode(char *line, int32_t fallback, int32_t &mode) {
  mode = fallback;
  char *tab = std::strchr(line, '\t');
  if (!tab) return line;
  *tab = '\0';
  // The tab is cut out for the moment so that parse_int sees only the field before it. With 3, a
  // tab and abc, the mode is 3 and the text abc; with abc, a tab and x, the parse fails, the tab
  // is put back and the whole line is the text.
  long v;
  if (parse_int(line, INT32_MIN, INT32_MAX, v)) {
    mode = static_cast<int32_t>(v);
    return tab + 1;
  }
  *tab = '\t';
  return line;
}

// False after a read error, which it reports.
bool run(const Module &m, ModMbrola *mod, const Options &o) {
  char *line = nullptr;
  size_t size = 0;
  ssize_t n;
  bool first = true;
  // getline reuses and grows one allocation, so text, which points into line, holds only until the
  // next read.
  while ((n = getline(&line, &size, stdin)) >= 0) {
    if (n > 0 && line[n - 1] == '\n') line[--n] = '\0';
    int32_t mode;
    const char *text = split_mode(line, o.mode, mode);
    if (o.buffer) {
      OutBuf buf{};
      // The break goes into the same buffer ahead of the phrase, so one fwrite puts out both in
      // order. Three phrases get two breaks, and an empty line counts as a phrase.
      if (!first && o.pause) m.BreakP(mod, &buf, o.pause);
      m.GenPhraseP(mod, text, &buf, mode);
      if (buf.data) std::fwrite(buf.data, 1, static_cast<size_t>(buf.length), stdout);
      // The memory the module put in buf is released here, since the next line starts with a fresh
      // OutBuf; free accepts null when there was no output.
      std::free(buf.data);
    } else {
      if (!first && o.pause) m.Break(mod, stdout, o.pause);
      m.GenPhrase(mod, text, stdout, mode);
    }
    first = false;
  }
  std::free(line);
  // getline returns -1 at the end of input and on an error alike; the stream's error flag tells
  // them apart.
  if (std::ferror(stdin)) {
    std::fprintf(stderr, "phrase-driver: blad odczytu: %s\n", std::strerror(errno));
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  Options o;
  int status = parse_options(argc, argv, o);
  if (status < 0) return 0;
  if (status > 0) return status;
  if (o.library.empty()) o.library = default_library();

  Module m;
  if (!load(m, o.library)) {
    if (m.handle) dlclose(m.handle);
    return 1;
  }
  ModMbrola *mod = m.InitModMbrola(nullptr);
  if (!mod) {
    std::fputs("phrase-driver: brak pamieci\n", stderr);
    dlclose(m.handle);
    return 1;
  }
  // The synthesiser's own start-up: the built-in intonation model, no outside data.
  m.InitInton(mod);
  m.ReadInton(nullptr, nullptr);
  m.Extras(nullptr, nullptr);
  m.SetFlag(mod, o.flags, 0xFFFFFFFFu);
  if (o.set_stretch) m.SetVoice(mod, 3, static_cast<int>(o.stretch));

  const bool read = run(m, mod, o);

  // Has to come before dlclose, after which the pointers in m may lead into unloaded code.
  m.CloseModMbrola(mod);
  dlclose(m.handle);
  // A full disk may show only when the buffered output is flushed, while ferror still holds an
  // earlier write error that a later flush would not report.
  return read && std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}
