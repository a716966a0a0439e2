// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
// espeak-engine: serves the native engine protocol on 127.0.0.1 with Polish
// speech from espeak-ng.  One line of ISO-8859-2 text in, raw signed 16-bit
// mono samples in machine byte order out, then the connection is closed.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include "engine.h"

namespace {

// Turns the command line and a voice file into a running speech server on the loopback address,
// and gives the process its exit status. Options filled by parse_args choose the voice file, port
// and volume; the Voice read from that file supplies the pool's limits. The order in main matters:
// the file is read and the port bound before detaching, espeak-ng is set up next, and serve comes
// last because its workers are forks of this prepared process. Standard error is given up only
// after espeak-ng has started, so each earlier failure can still be reported to the starter.
constexpr const char *program = "espeak-engine";

const char usage_text[] =
    "uzycie: espeak-engine [-d] [--any-user] [--port N] -l PLIK_GLOSU [--vol V]\n"
    "        espeak-engine --help\n";

// The numbers here are typed by hand and must follow the code: 9123 and 100 repeat the defaults in
// Options, 0..200 the check in parse_args, and 65536 max_line in engine.h.
const char help_text[] =
    "espeak-engine: serwer mowy w protokole natywnym liborvanta, mowiacy po polsku\n"
    "glosem espeak-ng.\n"
    "\n"
    "uzycie: espeak-engine [-d] [--any-user] [--port N] -l PLIK_GLOSU [--vol V]\n"
    "\n"
    "  -d             praca w tle, bez terminala: nowa sesja (setsid), SIGHUP\n"
    "                 ignorowany, wejscie i wyjscie standardowe na /dev/null;\n"
    "                 bez ponownego fork, wiec serwerem jest proces uruchomiony\n"
    "                 przez biblioteke. Bledy startu ida jeszcze na standardowe\n"
    "                 wyjscie bledow, po udanym starcie i ono idzie na /dev/null,\n"
    "                 aby serwer nie trzymal potoku programu, ktory go uruchomil.\n"
    "  --any-user     obsluguje klientow kazdego uzytkownika; bez tej opcji tylko\n"
    "                 procesy uzytkownika, ktory uruchomil serwer\n"
    "  --port N       port TCP na 127.0.0.1 (domyslnie 9123)\n"
    "  -l PLIK_GLOSU  plik glosu (np. share/orvanta/voices/ewa)\n"
    "  --vol V        glosnosc espeak-ng, 0..200 (domyslnie 100)\n"
    "  --help         ten tekst\n"
    "\n"
    "Protokol: klient laczy sie, wysyla jeden wiersz tekstu w ISO-8859-2 zakonczony\n"
    "znakiem LF: najwyzej 65536 bajtow przed LF, caly w ciagu 'firstline' sekund\n"
    "od polaczenia. Serwer odsyla surowe probki 16-bitowe ze znakiem, mono, w\n"
    "porzadku bajtow maszyny, z czestotliwoscia pliku glosu, juz w trakcie syntezy,\n"
    "i zamyka polaczenie. Bajt NUL w wierszu jest czytany jak odstep. Mowa\n"
    "przerwana (proces roboczy zabity, klient za wolny) konczy sie zerwaniem\n"
    "polaczenia (RST), nigdy zwyklym zamknieciem. Klient, ktory sie rozlaczy,\n"
    "przerywa swoja synteze.\n"
    "Zadania wykonuja procesy robocze ('workers' naraz); pozostali klienci czekaja\n"
    "w kolejce. Znaczniki ~' (litery wymawiane osobno) i ~! (akcent na nastepnej\n"
    "sylabie) nie sa czytane; samotna ~ jest czytana.\n"
    "\n"
    "Plik glosu: wiersze 'klucz = wartosc', '#' zaczyna komentarz.\n"
    "  voice       nazwa glosu (jezyka) espeak-ng, np. pl\n"
    "  variant     wariant espeak-ng (np. f2, m3), pusty: bez wariantu\n"
    "  rate        tempo w slowach na minute, 80..450\n"
    "  pitch       wysokosc glosu, 0..100\n"
    "  samplerate  czestotliwosc probek, Hz; espeak-ng daje tylko 22050\n"
    "  idle        po tylu sekundach bez klienta serwer konczy prace; 0: nigdy\n"
    "  timeout     sekundy (lacznie), przez ktore serwer czeka, az klient odbierze\n"
    "              mowe, 1..3600 (domyslnie 10)\n"
    "  firstline   sekundy na caly wiersz nowego polaczenia, 1..3600 (domyslnie 2)\n"
    "  workers     ile syntez naraz, 1..64 (domyslnie: po jednej na procesor\n"
    "              dostepny serwerowi, najwyzej 16, najwyzej jedna na 64 MiB\n"
    "              MemAvailable)\n"
    "\n"
    "Serwer nasluchuje, zanim uruchomi espeak-ng. Status wyjscia: 0 po czasie\n"
    "bezczynnosci, 1 przy bledzie (plik glosu, zajety port, espeak-ng), 2 przy\n"
    "blednych argumentach.\n";

struct Options {
  bool detach = false;
  bool any_user = false;
  int port = 9123;
  int volume = 100;
  // Empty means that no -l was given; parse_args then refuses to go on, so main never sees it
  // empty after a 0.
  std::string voice_file;
};

// 0 parsed, 1 help shown, 2 usage error (reported).
int parse_args(int argc, char **argv, Options *o) {
  // Arguments are taken from left to right and the first --help or error ends the parsing; an
  // option given twice keeps its last value.
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // An option that needs a value but stands last falls through to the final else: with argc 2
    // and argv[1] "--port", i + 1 is 2, so it is reported as incomplete.
    bool has_value = i + 1 < argc;
    if (a == "-d") {
      o->detach = true;
    } else if (a == "--any-user") {
      o->any_user = true;
    } else if (a == "--help" || a == "-h") {
      fputs(help_text, stdout);
      return 1;
    } else if (a == "--port" && has_value) {
      // The increment consumes the value, so argv[i] in the message below is the rejected text and
      // not the option's name.
      if (!engine::to_int(argv[++i], 1, 65535, &o->port)) {
        fprintf(stderr, "%s: bledny port '%s'\n%s", program, argv[i], usage_text);
        return 2;
      }
    } else if (a == "--vol" && has_value) {
      if (!engine::to_int(argv[++i], 0, 200, &o->volume)) {
        fprintf(stderr, "%s: bledna glosnosc '%s'\n%s", program, argv[i], usage_text);
        return 2;
      }
    } else if (a == "-l" && has_value) {
      o->voice_file = argv[++i];
    } else {
      fprintf(stderr, "%s: nieznany lub niepelny argument '%s'\n%s", program, argv[i], usage_text);
      return 2;
    }
  }
  if (o->voice_file.empty()) {
    fprintf(stderr, "%s: brak pliku glosu (-l)\n%s", program, usage_text);
    return 2;
  }
  return 0;
}

// Returns a listening descriptor owned by the caller, or -1 with errno telling why, which main
// prints.
int listen_on(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int one = 1;
  // Without this, a restart soon after the last server could fail to bind while old connections
  // linger in TIME_WAIT.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  // The cast loses nothing, since parse_args admits only 1..65535; 9123 is 0x23A3 and goes out as
  // the bytes 23 A3 on any machine.
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || listen(fd, SOMAXCONN) != 0) {
    // close may overwrite errno, and the caller needs the reason bind or listen failed.
    int saved = errno;
    close(fd);
    errno = saved;
    return -1;
  }
  return fd;
}

// Away from the terminal, but still this very process: the library that
// started us knows our pid and may need to end us.
void detach() {
  setsid();
  signal(SIGHUP, SIG_IGN);
  int null = open("/dev/null", O_RDWR);
  if (null >= 0) {
    dup2(null, 0);
    dup2(null, 1);
    // If the starter left a standard descriptor closed, open may itself return 0, 1 or 2; closing
    // that one would undo the redirection.
    if (null > 2) close(null);
  }
  // Only so that no directory of the starter stays busy; failing is harmless.
  if (chdir("/") != 0) {
  }
}

// From here on the messages of a detached server, the pool's included, go to /dev/null. It has to
// run before serve, as workers inherit descriptor 2 when they are forked.
void release_stderr() {
  int null = open("/dev/null", O_WRONLY);
  if (null >= 0) {
    dup2(null, 2);
    if (null > 2) close(null);
  }
}

}  // namespace

int main(int argc, char **argv) {
  Options o;
  int parsed = parse_args(argc, argv, &o);
  if (parsed != 0) return parsed == 1 ? 0 : 2;

  engine::Voice voice;
  std::string error;
  // Read before detach changes the directory to /, so a relative path given with -l still means
  // the starter's directory.
  if (!engine::read_voice_file(o.voice_file, &voice, &error)) {
    fprintf(stderr, "%s: %s\n", program, error.c_str());
    return 1;
  }
  // A write to a client that has gone then fails with EPIPE instead of killing the process; forked
  // workers inherit the setting.
  signal(SIGPIPE, SIG_IGN);

  // Listening comes before the slow start of espeak-ng, so the library's
  // connects queue up instead of being refused.
  int listener = listen_on(o.port);
  if (listener < 0) {
    fprintf(stderr, "%s: nie mozna nasluchiwac na 127.0.0.1:%d: %s\n", program, o.port, strerror(errno));
    return 1;
  }
  if (o.detach) detach();
  // start_espeak writes its own message, which is why standard error must still be open here.
  if (!engine::start_espeak(voice, o.volume)) return 1;
  // Once started, a detached server keeps no pipe of its starter open: a
  // script reading the starter's standard error would otherwise wait for us.
  if (o.detach) release_stderr();

  // The values are matched to PoolOptions by position, and the first four are all int: swapping
  // two, such as idle and firstline, would compile without an error.
  engine::serve(listener, {voice.workers, voice.idle, voice.firstline, voice.timeout, o.any_user});
  close(listener);
  return 0;
}
