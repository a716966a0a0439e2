// espeak-engine: serves the native engine protocol on 127.0.0.1 with Polish
// speech from espeak-ng.  One line of ISO-8859-2 text in, raw signed 16-bit
// mono samples in machine byte order out, then the connection is closed.
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <espeak-ng/speak_lib.h>

#include "engine.h"

namespace {

constexpr const char *program = "espeak-engine";
constexpr size_t max_line = 65536;
constexpr int max_clients = 32;

const char usage_text[] =
    "uzycie: espeak-engine [-d] [--port N] -l PLIK_GLOSU [--vol V]\n"
    "        espeak-engine --help\n";

const char help_text[] =
    "espeak-engine: serwer mowy w protokole natywnym liborvanta, mowiacy po polsku\n"
    "glosem espeak-ng.\n"
    "\n"
    "uzycie: espeak-engine [-d] [--port N] -l PLIK_GLOSU [--vol V]\n"
    "\n"
    "  -d             praca w tle, bez terminala: nowa sesja (setsid), SIGHUP\n"
    "                 ignorowany, wejscie i wyjscie standardowe na /dev/null;\n"
    "                 bez ponownego fork, wiec serwerem jest proces uruchomiony\n"
    "                 przez biblioteke. Bledy startu ida jeszcze na standardowe\n"
    "                 wyjscie bledow, po udanym starcie i ono idzie na /dev/null,\n"
    "                 aby serwer nie trzymal potoku programu, ktory go uruchomil.\n"
    "  --port N       port TCP na 127.0.0.1 (domyslnie 9123)\n"
    "  -l PLIK_GLOSU  plik glosu (np. share/orvanta/voices/ewa)\n"
    "  --vol V        glosnosc espeak-ng, 0..200 (domyslnie 100)\n"
    "  --help         ten tekst\n"
    "\n"
    "Protokol: klient laczy sie, wysyla jeden wiersz tekstu w ISO-8859-2 zakonczony\n"
    "znakiem LF (najwyzej 65536 bajtow, w ciagu 'timeout' sekund); serwer odsyla surowe probki\n"
    "16-bitowe ze znakiem, mono, w porzadku bajtow maszyny, z czestotliwoscia\n"
    "pliku glosu, i zamyka polaczenie. Klienci rownolegli dostaja kazdy swoja\n"
    "pelna mowe (synteza espeak-ng odbywa sie po kolei). Klient, ktory nie odbierze\n"
    "calej mowy w ciagu 'timeout' sekund, zostaje rozlaczony.\n"
    "\n"
    "Plik glosu: wiersze 'klucz = wartosc', '#' zaczyna komentarz.\n"
    "  voice       nazwa glosu (jezyka) espeak-ng, np. pl\n"
    "  variant     wariant espeak-ng (np. f2, m3), pusty: bez wariantu\n"
    "  rate        tempo w slowach na minute, 80..450\n"
    "  pitch       wysokosc glosu, 0..100\n"
    "  samplerate  czestotliwosc probek, Hz; espeak-ng daje tylko 22050\n"
    "  idle        po tylu sekundach bez klienta serwer konczy prace; 0: nigdy\n"
    "  timeout     sekundy na wyslanie wiersza i osobno na odebranie mowy, 1..3600\n"
    "\n"
    "Serwer nasluchuje, zanim uruchomi espeak-ng. Status wyjscia: 0 po czasie\n"
    "bezczynnosci, 1 przy bledzie (plik glosu, zajety port, espeak-ng), 2 przy\n"
    "blednych argumentach.\n";

struct Options {
  bool detach = false;
  int port = 9123;
  int volume = 100;
  std::string voice_file;
};

// 0 parsed, 1 help shown, 2 usage error (reported).
int parse_args(int argc, char **argv, Options *o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    bool has_value = i + 1 < argc;
    if (a == "-d") {
      o->detach = true;
    } else if (a == "--help" || a == "-h") {
      fputs(help_text, stdout);
      return 1;
    } else if (a == "--port" && has_value) {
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

int listen_on(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || listen(fd, 64) != 0) {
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
    if (null > 2) close(null);
  }
  // Only so that no directory of the starter stays busy; failing is harmless.
  if (chdir("/") != 0) {
  }
}

void release_stderr() {
  int null = open("/dev/null", O_WRONLY);
  if (null >= 0) {
    dup2(null, 2);
    if (null > 2) close(null);
  }
}

int collect(short *wav, int count, espeak_EVENT *events) {
  if (wav != nullptr && count > 0) {
    auto *out = static_cast<std::vector<short> *>(events->user_data);
    out->insert(out->end(), wav, wav + count);
  }
  return 0;
}

class Server {
 public:
  Server(int idle_seconds, int client_seconds) : idle_(idle_seconds), client_(client_seconds) {}

  void serve(int listener) {
    for (;;) {
      pollfd p = {listener, POLLIN, 0};
      int r = poll(&p, 1, 1000);
      if (r < 0 && errno != EINTR) {
        perror("espeak-engine: poll");
        return;
      }
      if (r > 0) accept_one(listener);
      if (idle_ > 0 && active_ == 0 && seconds_idle() >= idle_) return;
    }
  }

 private:
  void accept_one(int listener) {
    int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    touch();
    if (active_ >= max_clients) {
      fprintf(stderr, "%s: za duzo klientow naraz, polaczenie zamkniete\n", program);
      close(fd);
      return;
    }
    ++active_;
    std::thread([this, fd] {
      handle(fd);
      close(fd);
      touch();
      --active_;
    }).detach();
  }

  void handle(int fd) {
    std::string line;
    if (!read_line(fd, deadline(), &line)) return;
    std::string text = engine::iso2_to_utf8(line);
    std::vector<short> samples;
    {
      // espeak-ng keeps global state: one synthesis at a time, each whole.
      std::lock_guard<std::mutex> lock(espeak_);
      espeak_ERROR e = espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0,
                                    espeakCHARS_UTF8, nullptr, &samples);
      if (e != EE_OK) {
        fprintf(stderr, "%s: synteza nie powiodla sie (%d)\n", program, static_cast<int>(e));
        return;
      }
    }
    send_all(fd, deadline(), reinterpret_cast<const char *>(samples.data()), samples.size() * sizeof(short));
  }

  using clock = std::chrono::steady_clock;

  // The client's time for one step of its exchange, from now.
  clock::time_point deadline() const { return clock::now() + std::chrono::seconds(client_); }

  // Waits until fd is ready for events or the deadline has passed.
  static bool wait_for(int fd, short events, clock::time_point until) {
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - clock::now()).count();
      if (left <= 0) return false;
      pollfd p = {fd, events, 0};
      int r = poll(&p, 1, static_cast<int>(left));
      if (r > 0) return true;
      if (r < 0 && errno != EINTR) return false;
    }
  }

  // The whole line must come before the deadline: a client that trickles
  // bytes cannot hold its thread, and with it the idle end, for ever.
  static bool read_line(int fd, clock::time_point until, std::string *line) {
    char buf[4096];
    for (;;) {
      if (!wait_for(fd, POLLIN, until)) return false;
      ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
      if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
      if (n < 0) return false;           // reset: nothing to say
      if (n == 0) return !line->empty();  // an unterminated last line is still spoken
      line->append(buf, static_cast<size_t>(n));
      size_t lf = line->find('\n');
      if (lf != std::string::npos) {
        line->resize(lf);
        if (!line->empty() && line->back() == '\r') line->pop_back();
        return true;
      }
      if (line->size() > max_line) {
        fprintf(stderr, "%s: wiersz dluzszy niz %zu bajtow, polaczenie zamkniete\n", program, max_line);
        return false;
      }
    }
  }

  // A client that goes away mid-stream, or stops reading, only ends its own
  // exchange.
  static void send_all(int fd, clock::time_point until, const char *p, size_t n) {
    while (n > 0) {
      ssize_t w = send(fd, p, n, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (w > 0) {
        p += w;
        n -= static_cast<size_t>(w);
        continue;
      }
      if (w < 0 && errno == EINTR) continue;
      if (w == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return;
      if (!wait_for(fd, POLLOUT, until)) return;
    }
  }

  void touch() { last_ = clock::now().time_since_epoch().count(); }
  int seconds_idle() const {
    auto since = clock::now() - clock::time_point(clock::duration(last_.load()));
    return static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(since).count());
  }

  int idle_;
  int client_;
  std::atomic<int> active_{0};
  std::atomic<clock::rep> last_{clock::now().time_since_epoch().count()};
  std::mutex espeak_;
};

bool start_espeak(const engine::Voice &v, int volume) {
  int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT);
  if (rate <= 0) {
    fprintf(stderr, "%s: nie mozna uruchomic espeak-ng\n", program);
    return false;
  }
  if (rate != v.samplerate) {
    fprintf(stderr, "%s: espeak-ng daje %d Hz, plik glosu podaje %d Hz\n", program, rate, v.samplerate);
    return false;
  }
  std::string name = v.variant.empty() ? v.voice : v.voice + "+" + v.variant;
  if (espeak_SetVoiceByName(name.c_str()) != EE_OK) {
    fprintf(stderr, "%s: espeak-ng nie zna glosu '%s'\n", program, name.c_str());
    return false;
  }
  espeak_SetParameter(espeakRATE, v.rate, 0);
  espeak_SetParameter(espeakPITCH, v.pitch, 0);
  espeak_SetParameter(espeakVOLUME, volume, 0);
  espeak_SetSynthCallback(collect);
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  Options o;
  int parsed = parse_args(argc, argv, &o);
  if (parsed != 0) return parsed == 1 ? 0 : 2;

  engine::Voice voice;
  std::string error;
  if (!engine::read_voice_file(o.voice_file, &voice, &error)) {
    fprintf(stderr, "%s: %s\n", program, error.c_str());
    return 1;
  }
  signal(SIGPIPE, SIG_IGN);

  // Listening comes before the slow start of espeak-ng, so the library's
  // connects queue up instead of being refused.
  int listener = listen_on(o.port);
  if (listener < 0) {
    fprintf(stderr, "%s: nie mozna nasluchiwac na 127.0.0.1:%d: %s\n", program, o.port, strerror(errno));
    return 1;
  }
  if (o.detach) detach();
  if (!start_espeak(voice, o.volume)) return 1;
  // Once started, a detached server keeps no pipe of its starter open: a
  // script reading the starter's standard error would otherwise wait for us.
  if (o.detach) release_stderr();

  Server server(voice.idle, voice.timeout);
  server.serve(listener);
  close(listener);
  espeak_Terminate();
  return 0;
}
