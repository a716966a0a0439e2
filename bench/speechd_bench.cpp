// sd_orvanta against speech-dispatcher's stock espeak-ng module, each driven
// over pipes as the server drives it: SPEAK to the first 701 and to the first
// audio (a short and a 200-character sentence), STOP to the last audio, and a
// cold start (module, and for Orvanta the engine, not yet running).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double ms_between(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

const char *const kShort = "Dzień dobry.";
// 200 characters, one sentence.
const char *const kLong =
    "Wczoraj wieczorem, kiedy wracaliśmy z długiego spaceru po lesie, zobaczyliśmy na polanie stado "
    "saren, które spokojnie pasły się w świetle zachodzącego słońca i wcale nie bały się ludzi z psami.";

struct Place {
  fs::path dir;
  int warm_port = 0, cold_port = 0;
  pid_t engine = -1;
};

int free_port() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
  close(fd);
  return ntohs(a.sin_port);
}

bool port_answers(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
  close(fd);
  return ok;
}

// A private HOME with orvanta.cfg: "ewa" on an engine the benchmark runs,
// "zimna" on one the library starts and that ends after a second idle.
Place &place() {
  static Place *p = [] {
    auto *pl = new Place;
    char pattern[] = "/tmp/sd-orvanta-bench-XXXXXX";
    pl->dir = mkdtemp(pattern);
    fs::create_directories(pl->dir / "home");
    pl->warm_port = free_port();
    pl->cold_port = free_port();
    std::ifstream voice(ENGINE_VOICE);
    std::ofstream quick(pl->dir / "zimna");
    quick << voice.rdbuf() << "idle = 1\n";
    quick.close();
    std::ofstream(pl->dir / "home" / ".orvanta.cfg")
        << "[ewa]\nmode = native\nfrequency = 22050\nsex = female\nport = " << pl->warm_port
        << "\n\n[zimna]\nmode = native\nfrequency = 22050\nsex = female\nrespawn = yes\nport = " << pl->cold_port
        << "\nivonacl = " << ENGINE_BINARY << "\nvoice = " << (pl->dir / "zimna").string() << "\n";
    std::ofstream(pl->dir / "warm.conf") << "OrvantaDefaultVoice \"ewa\"\n";
    std::ofstream(pl->dir / "cold.conf") << "OrvantaDefaultVoice \"zimna\"\n";
    pl->engine = fork();
    if (pl->engine == 0) {
      std::string port = std::to_string(pl->warm_port);
      execl(ENGINE_BINARY, ENGINE_BINARY, "--port", port.c_str(), "-l", ENGINE_VOICE, static_cast<char *>(nullptr));
      _exit(127);
    }
    for (int i = 0; i < 200 && !port_answers(pl->warm_port); ++i) usleep(10000);
    return pl;
  }();
  return *p;
}

class ModuleProcess {
 public:
  ModuleProcess(const std::string &program, const std::string &conf) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) std::abort();
    std::string home = (place().dir / "home").string();
    std::string log = (place().dir / "module.log").string();
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      int err = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
      dup2(err, 2);
      setenv("HOME", home.c_str(), 1);
      execl(program.c_str(), program.c_str(), conf.c_str(), static_cast<char *>(nullptr));
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    in_ = in[1];
    out_ = out[0];
  }
  ~ModuleProcess() {
    send("QUIT\n");
    close(in_);
    for (int i = 0; i < 200; ++i) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        break;
      }
      char buf[65536];
      if (read(out_, buf, sizeof buf) <= 0) usleep(10000);
    }
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(out_);
  }
  void send(const std::string &s) {
    if (write(in_, s.data(), s.size()) < 0) return;
  }
  // Reads lines until one starts with `last`; *first_audio, when given, gets
  // the time of the first audio line.  False after 20 s without it.
  bool until(const std::string &last, Clock::time_point *first_audio = nullptr,
             Clock::time_point *last_audio = nullptr) {
    auto deadline = Clock::now() + std::chrono::seconds(20);
    for (;;) {
      size_t lf;
      while ((lf = buf_.find('\n')) != std::string::npos) {
        bool audio = buf_.compare(0, 4, "705-") == 0;
        if (audio && first_audio && *first_audio == Clock::time_point{}) *first_audio = Clock::now();
        if (audio && last_audio) *last_audio = Clock::now();
        bool done = buf_.compare(0, last.size(), last) == 0;
        buf_.erase(0, lf + 1);
        if (done) return true;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return false;
      pollfd p = {out_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
      char buf[65536];
      ssize_t n = read(out_, buf, sizeof buf);
      if (n <= 0) return false;
      buf_.append(buf, static_cast<size_t>(n));
    }
  }
  // Reads whatever comes for ms milliseconds.
  void drain(int ms) {
    auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < deadline) {
      pollfd p = {out_, POLLIN, 0};
      if (poll(&p, 1, 10) > 0) {
        char buf[65536];
        ssize_t n = read(out_, buf, sizeof buf);
        if (n <= 0) return;
        buf_.append(buf, static_cast<size_t>(n));
        size_t lf = buf_.rfind('\n');
        if (lf != std::string::npos) buf_.erase(0, lf + 1);
      }
    }
  }
  bool start() {
    send("INIT\n");
    if (!until("299 ")) return false;
    send("AUDIO\naudio_output_method=server\n.\n");
    if (!until("203 ")) return false;
    send("SET\nlanguage=pl\nvoice=female1\nsynthesis_voice=NULL\nrate=0\npitch=0\nvolume=0\n.\n");
    return until("203 OK SETTINGS");
  }

 private:
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1;
  std::string buf_;
};

enum Which { Orvanta, EspeakNg };

std::string program(Which w) { return w == Orvanta ? SD_ORVANTA : std::string(SD_MODULEBINDIR) + "/sd_espeak-ng"; }
std::string warm_conf(Which w) {
  return w == Orvanta ? (place().dir / "warm.conf").string() : "/etc/speech-dispatcher/modules/espeak-ng.conf";
}

ModuleProcess *warm(Which w) {
  static std::unique_ptr<ModuleProcess> modules[2];
  if (!modules[w]) {
    if (access(program(w).c_str(), X_OK) != 0) return nullptr;
    modules[w] = std::make_unique<ModuleProcess>(program(w), warm_conf(w));
    if (!modules[w]->start()) {
      modules[w].reset();
      return nullptr;
    }
  }
  return modules[w].get();
}

std::string speak(const char *text) { return std::string("SPEAK\n<speak>") + text + "</speak>\n.\n"; }

void BM_SpeakToBegin(benchmark::State &state, Which w) {
  ModuleProcess *m = warm(w);
  if (m == nullptr) return state.SkipWithError("module not available");
  for (auto _ : state) {
    auto t0 = Clock::now();
    m->send(speak(kShort));
    m->until("701 ");
    state.SetIterationTime(ms_between(t0, Clock::now()) / 1000);
    m->until("702 ");
  }
}

void BM_FirstAudio(benchmark::State &state, Which w, const char *text) {
  ModuleProcess *m = warm(w);
  if (m == nullptr) return state.SkipWithError("module not available");
  for (auto _ : state) {
    Clock::time_point first{};
    auto t0 = Clock::now();
    m->send(speak(text));
    if (!m->until("702 ", &first) || first == Clock::time_point{}) return state.SkipWithError("no audio");
    state.SetIterationTime(ms_between(t0, first) / 1000);
  }
}

// From STOP in the middle of a message to its last audio (or the 703, when
// later): how long sound keeps leaving the module.
void BM_Stop(benchmark::State &state, Which w) {
  ModuleProcess *m = warm(w);
  if (m == nullptr) return state.SkipWithError("module not available");
  std::string text = std::string(kLong) + " " + kLong + " " + kLong;
  for (auto _ : state) {
    m->send(speak(text.c_str()));
    Clock::time_point first{};
    m->until("705-", &first);
    m->drain(300);
    Clock::time_point last{};
    auto t0 = Clock::now();
    m->send("STOP\n");
    if (!m->until("703 ", nullptr, &last)) return state.SkipWithError("no 703");
    auto end = std::max(last, Clock::now());
    state.SetIterationTime(ms_between(t0, end) / 1000);
  }
}

// A fresh module (INIT, AUDIO, SPEAK) to its first audio; Orvanta's engine is
// not running either and is started by the library.
void BM_ColdStart(benchmark::State &state, Which w) {
  if (access(program(w).c_str(), X_OK) != 0) return state.SkipWithError("module not available");
  std::string conf = w == Orvanta ? (place().dir / "cold.conf").string() : warm_conf(w);
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; w == Orvanta && i < 500 && port_answers(place().cold_port); ++i) usleep(20000);
    state.ResumeTiming();
    auto t0 = Clock::now();
    ModuleProcess m(program(w), conf);
    Clock::time_point first{};
    if (!m.start()) return state.SkipWithError("INIT failed");
    m.send(speak(kShort));
    if (!m.until("702 ", &first) || first == Clock::time_point{}) return state.SkipWithError("no audio");
    state.SetIterationTime(ms_between(t0, first) / 1000);
  }
}

// Each measurement for the stock module, then for ours, in one run.
#define SIDE_BY_SIDE(name, label, iterations, ...)                                                       \
  BENCHMARK_CAPTURE(name, label##_espeak_ng, EspeakNg __VA_OPT__(, ) __VA_ARGS__)                        \
      ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(iterations)->Repetitions(5)         \
      ->ReportAggregatesOnly(true);                                                                  \
  BENCHMARK_CAPTURE(name, label##_orvanta, Orvanta __VA_OPT__(, ) __VA_ARGS__)                           \
      ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(iterations)->Repetitions(5)         \
      ->ReportAggregatesOnly(true)

SIDE_BY_SIDE(BM_SpeakToBegin, short, 20);
SIDE_BY_SIDE(BM_FirstAudio, short, 20, kShort);
SIDE_BY_SIDE(BM_FirstAudio, long200, 10, kLong);
SIDE_BY_SIDE(BM_Stop, long, 4);
SIDE_BY_SIDE(BM_ColdStart, short, 1);

}  // namespace

int main(int argc, char **argv) {
  signal(SIGPIPE, SIG_IGN);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  Place &p = place();
  if (p.engine > 0) {
    kill(p.engine, SIGTERM);
    waitpid(p.engine, nullptr, 0);
  }
  std::error_code ec;
  fs::remove_all(p.dir, ec);
  return 0;
}
