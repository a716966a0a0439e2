// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
// espeak-bridge: listens on 127.0.0.1, serves each connection in a thread of
// its own, and stops by itself after an idle time.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "bridge.h"
#include "standin.h"

namespace {

constexpr const char *kProgram = "espeak-bridge";
// Bytes of a command line before its line feed.
constexpr size_t kMaxLine = 65536;
// Connections served at once; more wait in the kernel's accept queue.
constexpr int kMaxSessions = 64;

const char kUsage[] =
    "Uzycie: espeak-bridge [--port N] [--idle SEKUNDY] [--dir KATALOG] [--engines PLIK]\n"
    "                      [--client-timeout SEKUNDY] [--workers N]\n"
    "Zastepczy serwer mostu SAPI: protokol liniowy na 127.0.0.1, mowa z espeak-ng.\n"
    "  --port N            port TCP (domyslnie 8765; 0: dowolny wolny, wypisany na wyjscie)\n"
    "  --idle SEKUNDY      konczy prace po tylu sekundach bez polaczen (domyslnie 300; 0: nigdy)\n"
    "  --dir KATALOG       katalog plikow polecenia outFile NAZWA (domyslnie biezacy)\n"
    "  --engines PLIK      lista glosow: numer:glos-espeak:nazwa:plec:jezyk:producent\n"
    "  --client-timeout S  sekundy na kazde polecenie (caly wiersz, liczac od poprzedniej\n"
    "                      odpowiedzi) i na odebranie kazdej odpowiedzi (domyslnie 10)\n"
    "  --workers N         syntezy naraz, 1..64 (domyslnie po jednej na procesor\n"
    "                      dostepny serwerowi, najwyzej 16, najwyzej jedna na 64 MiB\n"
    "                      MemAvailable); synteza klienta, ktory sie rozlaczy (lub\n"
    "                      zamknie swoja strone wysylania), jest przerywana\n"
    "  --any-user          obsluguje procesy kazdego uzytkownika; bez tej opcji tylko\n"
    "                      uzytkownika, ktory uruchomil serwer\n"
    "Polecenie moze miec najwyzej 65536 bajtow przed znakiem LF; bajt NUL jest\n"
    "czytany jak odstep.\n";

struct Options {
  int port = 8765;
  int idle = 300;
  int client_timeout = 10;
  int workers = standin::default_workers();
  std::string dir = ".";
  std::string engines;
  bool any_user = false;
};

// strtol alone would take "80x" as 80 and "" as 0; the tests on end refuse both. *out keeps its
// old value on failure.
bool parse_number(const char *text, int low, int high, int *out) {
  char *end = nullptr;
  errno = 0;
  long v = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || v < low || v > high) return false;
  *out = static_cast<int>(v);
  return true;
}

// -1 to go on, otherwise the exit status.
int parse_options(int argc, char **argv, Options *o) {
  // Options are taken in order: the first error or --help ends the reading, and a repeated option
  // keeps its last value.
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (a == "--any-user") {
      o->any_user = true;
      continue;
    }
    if (a != "--port" && a != "--idle" && a != "--client-timeout" && a != "--workers" && a != "--dir" &&
        a != "--engines") {
      std::fprintf(stderr, "%s: nieznana opcja '%s'\n%s", kProgram, argv[i], kUsage);
      return 3;
    }
    if (i + 1 >= argc) {
      std::fprintf(stderr, "%s: brak wartosci opcji '%s'\n%s", kProgram, argv[i], kUsage);
      return 3;
    }
    const char *v = argv[++i];
    bool ok = true;
    if (a == "--port") ok = parse_number(v, 0, 65535, &o->port);
    else if (a == "--idle") ok = parse_number(v, 0, 1000000, &o->idle);
    else if (a == "--client-timeout") ok = parse_number(v, 1, 3600, &o->client_timeout);
    else if (a == "--workers") ok = parse_number(v, 1, 64, &o->workers);
    else if (a == "--dir") o->dir = v;
    else o->engines = v;
    if (!ok) {
      std::fprintf(stderr, "%s: bledna wartosc '%s' opcji %s\n%s", kProgram, v, a.c_str(), kUsage);
      return 3;
    }
  }
  return -1;
}

int listen_on(int port, int *bound) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int one = 1;
  // Lets a restarted server bind the port while closed connections of the last one linger in
  // TIME_WAIT.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  // With port 0 the kernel picks the port at bind; getsockname reads back which.
  if (bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || listen(fd, SOMAXCONN) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len) != 0) {
    close(fd);
    return -1;
  }
  *bound = ntohs(addr.sin_port);
  return fd;
}

// A client that stops reading must not hold the bridge: the whole answer has
// to leave within the client time-out, or the client is dropped.
bool send_all(int fd, const std::string &bytes, int timeout_s) {
  using clock = std::chrono::steady_clock;
  // Fixed once for the whole answer: bytes that get through do not extend it.
  auto deadline = clock::now() + std::chrono::seconds(timeout_s);
  size_t done = 0;
  while (done < bytes.size()) {
    // MSG_DONTWAIT keeps send from blocking past the deadline, so the waiting is left to poll
    // below; a partial send moves done on and the rest follows.
    ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return false;  // the client went away
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
    if (left <= 0) return false;
    pollfd p{fd, POLLOUT, 0};
    if (poll(&p, 1, static_cast<int>(left)) < 0 && errno != EINTR) return false;
  }
  return true;
}

using Clock = std::chrono::steady_clock;

// One connection: lines in, answers out, until the client closes, stops
// taking its answers, or lets a command's time run out.  The time of a
// command runs from the end of the previous answer to the line feed, so a
// client that trickles its bytes is dropped as surely as a silent one.
void serve(int fd, const bridge::Service &service, int timeout_s) {
  bridge::Session session;
  session.client = fd;
  std::string buffer;
  bool discarding = false;  // inside a line that was too long
  char chunk[8192];
  auto deadline = Clock::now() + std::chrono::seconds(timeout_s);
  for (;;) {
    size_t nl;
    // Commands sent together are answered one by one, in order, before more is read; an unfinished
    // line stays in buffer.
    while ((nl = buffer.find('\n')) != std::string::npos) {
      // A long line whose line feed came with the chunk that took it past the limit is caught
      // here: 60000 bytes held plus 8192 read, the line feed at 66000. Without a line feed the
      // check after this loop catches it.
      bool too_long = !discarding && nl > kMaxLine;
      std::string line = buffer.substr(0, nl);
      buffer.erase(0, nl + 1);
      // A NUL is no end of the line: as a blank, the rest still counts.
      std::replace(line.begin(), line.end(), '\0', ' ');
      std::string reply;
      if (too_long) reply = "501 Zbyt dluga linia\n";
      else if (!discarding) reply = bridge::answer(service, session, line);
      // The line feed ends the overlong line; its tail got no reply, since the 501 had gone out
      // already.
      discarding = false;
      if (!reply.empty() && !send_all(fd, reply, timeout_s)) return;
      deadline = Clock::now() + std::chrono::seconds(timeout_s);
    }
    // Holds buffer to 65536 + 8192 = 73728 bytes however long the line. The 501 goes out once;
    // later pieces are dropped silently, and the deadline is not renewed until the line feed
    // comes.
    if (buffer.size() > kMaxLine) {
      if (!discarding && !send_all(fd, "501 Zbyt dluga linia\n", timeout_s)) return;
      discarding = true;
      buffer.clear();
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return;
    pollfd p{fd, POLLIN, 0};
    int r = poll(&p, 1, static_cast<int>(left));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return;
    ssize_t n = recv(fd, chunk, sizeof chunk, 0);
    if (n < 0 && errno == EINTR) continue;
    // 0 means the client has closed its sending side; a command still without its line feed goes
    // unanswered.
    if (n <= 0) return;
    buffer.append(chunk, static_cast<size_t>(n));
  }
}

// Sessions at work, and when the last one ended: the idle end counts from it.
struct Activity {
  // Atomic because the session threads change both values while the accept loop reads them.
  std::atomic<int> sessions{0};
  std::atomic<Clock::rep> last{Clock::now().time_since_epoch().count()};
  void touch() { last = Clock::now().time_since_epoch().count(); }
  Clock::time_point last_time() const { return Clock::time_point(Clock::duration(last.load())); }
};

}  // namespace

int main(int argc, char **argv) {
  // Tested before the options, so a worker process starts no pool and opens no listening port; the
  // word counts only as the sole argument.
  if (argc == 2 && std::strcmp(argv[1], "--synth-worker") == 0) return bridge::synth_worker_main();
  Options o;
  if (int r = parse_options(argc, argv, &o); r >= 0) return r;
  // A write to a peer that has gone then fails with EPIPE instead of ending the server.
  std::signal(SIGPIPE, SIG_IGN);

  bridge::Service service;
  service.dir = o.dir;
  if (o.engines.empty()) {
    service.engines = bridge::default_engines();
  } else {
    std::string error;
    service.engines = bridge::read_engines(o.engines, &error);
    if (service.engines.empty()) {
      std::fprintf(stderr, "%s: %s\n", kProgram, error.c_str());
      return 2;
    }
  }
  service.sample_rate = bridge::speech_init();
  if (service.sample_rate <= 0) {
    std::fprintf(stderr, "%s: nie mozna uruchomic espeak-ng\n", kProgram);
    return 1;
  }
  // Started before the first session thread, as start requires, and before the listener opens, so
  // that no client is accepted without workers.
  bridge::SynthPool pool;
  if (!pool.start(o.workers)) {
    std::fprintf(stderr, "%s: nie mozna uruchomic procesow syntezy: %s\n", kProgram, std::strerror(errno));
    return 1;
  }
  service.pool = &pool;
  int port = 0;
  int listener = listen_on(o.port, &port);
  if (listener < 0) {
    std::fprintf(stderr, "%s: nie mozna nasluchiwac na 127.0.0.1:%d: %s\n", kProgram, o.port, std::strerror(errno));
    return 1;
  }
  if (o.port == 0) {
    // Printed once the socket listens, so whoever reads the number can connect at once; the flush
    // is needed because stdout to a pipe is buffered.
    std::printf("%d\n", port);
    std::fflush(stdout);
  }

  Activity activity;
  for (;;) {
    bool full = activity.sessions.load() >= kMaxSessions;
    int wait = full ? 50 : -1;
    if (o.idle > 0 && activity.sessions.load() == 0) {
      auto left = std::chrono::seconds(o.idle) - (Clock::now() - activity.last_time());
      if (left <= Clock::duration::zero()) break;
      // The cast rounds down, so 1 ms is added: waking just short of the end would mean polls of 0
      // ms until it came. The longest idle, 1000000 s, gives about 1000000000 ms, within an int.
      wait = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(left).count()) + 1;
    } else if (o.idle > 0) {
      wait = 50;  // look again once the sessions have ended
    }
    // poll ignores a negative descriptor, so with 64 sessions this just sleeps 50 ms; a waiting
    // connection would otherwise wake it at once, again and again.
    pollfd p{full ? -1 : listener, POLLIN, 0};
    int r = poll(&p, 1, wait);
    if (r < 0 && errno != EINTR) break;
    if (r <= 0) continue;
    int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // A connection refused just below counts as activity too and restarts the idle time.
    activity.touch();
    if (!standin::peer_allowed(kProgram, fd, o.any_user)) {
      close(fd);
      continue;
    }
    // Counted before the thread starts, or the loop could see no sessions and end while one is
    // beginning.
    ++activity.sessions;
    std::thread([fd, &service, &activity, timeout = o.client_timeout] {
      serve(fd, service, timeout);
      close(fd);
      // The time is noted before the count falls: in the other order the loop could find no
      // sessions with an old time and stop at once.
      activity.touch();
      --activity.sessions;
    }).detach();
  }
  close(listener);
  return 0;
}
