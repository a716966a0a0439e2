// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
// sd_orvanta against speech-dispatcher's stock espeak-ng module, each driven
// over pipes as the server drives it: SPEAK to the first 701 and to the first
// audio (a short and a 200-character sentence), STOP to the last audio, a
// cold start (module, and for Orvanta the engine, not yet running), Orca's
// markup (a mark before every word) against the plain text, and a message of
// 1 MB of '&'; for Orvanta alone, STOP while its engine or bridge stalls
// (against BM_Stop's working engine); then, as root, the whole chain:
// spd-say through a real server to a PulseAudio sink.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "processes.h"

namespace {

using bench::free_port;
using bench::run;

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
  int warm_port = 0, cold_port = 0, stalled_port = 0;
  pid_t engine = -1;
};

// A server that takes connections and never answers (nor reads), on
// 127.0.0.1; the connections are closed when the benchmark ends.
int stalled_listener(int *port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || listen(fd, 1024) != 0) return -1;
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
  *port = ntohs(a.sin_port);
  return fd;
}

// Whether something listens on 127.0.0.1:port, asked of the kernel rather
// than by connecting: a connect would keep an idle engine alive.
bool listening(int port) {
  std::ifstream tcp("/proc/net/tcp");
  std::string line;
  char local[32];
  std::snprintf(local, sizeof local, "0100007F:%04X", port);
  while (std::getline(tcp, line))
    if (line.find(local) != std::string::npos && line.find(" 0A ") != std::string::npos) return true;
  return false;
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
    stalled_listener(&pl->stalled_port);
    std::ifstream voice(ENGINE_VOICE);
    std::ofstream quick(pl->dir / "zimna");
    quick << voice.rdbuf() << "idle = 1\n";
    quick.close();
    std::ofstream(pl->dir / "home" / ".orvanta.cfg")
        << "[ewa]\nmode = native\nfrequency = 22050\nsex = female\nport = " << pl->warm_port
        << "\n\n[zimna]\nmode = native\nfrequency = 22050\nsex = female\nrespawn = yes\nport = " << pl->cold_port
        << "\nivonacl = " << ENGINE_BINARY << "\nvoice = " << (pl->dir / "zimna").string()
        << "\n\n[cisza]\nmode = native\nfrequency = 22050\nport = " << pl->stalled_port
        << "\n\n[most]\nmode = opensapi.rockbox\nvoice = Ktoś\npatch = brenic\nport = " << pl->stalled_port << "\n";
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
             Clock::time_point *last_audio = nullptr, std::vector<int16_t> *samples = nullptr,
             std::vector<std::string> *marks = nullptr) {
    auto deadline = Clock::now() + std::chrono::seconds(20);
    for (;;) {
      size_t lf;
      while ((lf = buf_.find('\n')) != std::string::npos) {
        bool audio = buf_.compare(0, 4, "705-") == 0;
        if (audio && first_audio && *first_audio == Clock::time_point{}) *first_audio = Clock::now();
        if (audio && last_audio) *last_audio = Clock::now();
        if (audio) audio_bytes_ += lf + 1;
        if (samples && buf_.compare(0, 10, std::string("705-AUDIO\0", 10)) == 0) take_samples(lf, samples);
        if (marks && buf_.compare(0, 4, "700-") == 0) marks->push_back(buf_.substr(4, lf - 4));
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
  // Bytes written by the module and not yet taken as lines.
  size_t unread() const {
    int n = 0;
    ioctl(out_, FIONREAD, &n);
    return buf_.size() + static_cast<size_t>(n);
  }
  size_t consumed_audio() const { return audio_bytes_; }
  bool start() {
    send("INIT\n");
    if (!until("299 ")) return false;
    send("AUDIO\naudio_output_method=server\n.\n");
    if (!until("203 ")) return false;
    send("SET\nlanguage=pl\nvoice=female1\nsynthesis_voice=NULL\nrate=0\npitch=0\nvolume=0\n.\n");
    return until("203 OK SETTINGS");
  }

 private:
  // The samples of the audio line ending at lf: escaped bytes after the NUL.
  void take_samples(size_t lf, std::vector<int16_t> *out) {
    std::string bytes;
    for (size_t i = 10; i < lf; ++i) bytes += buf_[i] == 0x7D && i + 1 < lf ? static_cast<char>(buf_[++i] ^ 0x20) : buf_[i];
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
      out->push_back(static_cast<int16_t>(static_cast<uint8_t>(bytes[i]) | (static_cast<uint8_t>(bytes[i + 1]) << 8)));
  }

  pid_t pid_ = -1;
  int in_ = -1, out_ = -1;
  std::string buf_;
  size_t audio_bytes_ = 0;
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

// STOP in the middle of a message whose audio fills the pipe, as the
// server's paced reading leaves it: the time to 703, and (a counter) the
// milliseconds of audio that left the module after the STOP, beyond what was
// in the pipe already.
void BM_Stop(benchmark::State &state, Which w) {
  ModuleProcess *m = warm(w);
  if (m == nullptr) return state.SkipWithError("module not available");
  std::string text = std::string(kLong) + " " + kLong + " " + kLong;
  double after_ms = 0;
  for (auto _ : state) {
    m->send(speak(text.c_str()));
    Clock::time_point first{};
    m->until("705-", &first);
    usleep(300000);  // not reading: the pipe fills
    size_t waiting = m->unread();
    size_t before = m->consumed_audio();
    auto t0 = Clock::now();
    m->send("STOP\n");
    if (!m->until("703 ")) return state.SkipWithError("no 703");
    state.SetIterationTime(ms_between(t0, Clock::now()) / 1000);
    size_t extra = m->consumed_audio() - before;
    extra = extra > waiting ? extra - waiting : 0;
    after_ms += static_cast<double>(extra) / 2 / 22.05;
  }
  state.counters["audio_after_stop_ms"] = benchmark::Counter(after_ms, benchmark::Counter::kAvgIterations);
}

// A fresh module (INIT, AUDIO, SPEAK) to its first audio; Orvanta's engine is
// not running either and is started by the library.
void BM_ColdStart(benchmark::State &state, Which w) {
  if (access(program(w).c_str(), X_OK) != 0) return state.SkipWithError("module not available");
  std::string conf = w == Orvanta ? (place().dir / "cold.conf").string() : warm_conf(w);
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; w == Orvanta && i < 500 && listening(place().cold_port); ++i) usleep(20000);
    if (w == Orvanta && listening(place().cold_port)) return state.SkipWithError("the engine stays up");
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

// Orca's markup of a text: a mark named "start:end" (character offsets) before
// every word.
std::string orca_ssml(const std::string &text) {
  std::string out = "<speak>";
  size_t chars = 0, word = 0, byte = 0;
  bool in_word = false;
  auto close = [&](size_t end, size_t end_byte) {
    out += "<mark name=\"" + std::to_string(word) + ":" + std::to_string(end) + "\"/>" + text.substr(byte, end_byte - byte);
  };
  for (size_t i = 0; i < text.size(); ++i) {
    bool blank = text[i] == ' ';
    if (!blank && !in_word) {
      in_word = true;
      word = chars;
      byte = i;
    } else if (blank && in_word) {
      in_word = false;
      close(chars, i);
    }
    if (blank) out += ' ';
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++chars;
  }
  if (in_word) close(chars, text.size());
  return out + "</speak>";
}

// The longest run below 1 % of the peak between the first and last sound.
size_t longest_inner_silence(const std::vector<int16_t> &s) {
  int peak = 0;
  for (int16_t v : s) peak = std::max(peak, std::abs(static_cast<int>(v)));
  size_t longest = 0, quiet = 0;
  bool sound = false;
  for (int16_t v : s) {
    if (std::abs(static_cast<int>(v)) * 100 > peak) {
      if (sound) longest = std::max(longest, quiet);
      sound = true;
      quiet = 0;
    } else {
      ++quiet;
    }
  }
  return longest;
}

// Orca's markup against the same text plain: the time is the marked
// message's audio; counters: its length over the plain one's, the longest
// silence between words in each (ms), and the marks reported.
void BM_MarkedAgainstPlain(benchmark::State &state, Which w) {
  ModuleProcess *m = warm(w);
  if (m == nullptr) return state.SkipWithError("module not available");
  const std::string text = kLong;
  double ratio = 0, gap_marked = 0, gap_plain = 0, marks = 0;
  for (auto _ : state) {
    std::vector<int16_t> plain, marked;
    std::vector<std::string> names;
    m->send(speak(text.c_str()));
    if (!m->until("702 ", nullptr, nullptr, &plain)) return state.SkipWithError("no 702");
    m->send("SPEAK\n" + orca_ssml(text) + "\n.\n");
    if (!m->until("702 ", nullptr, nullptr, &marked, &names)) return state.SkipWithError("no 702");
    if (plain.empty()) return state.SkipWithError("no audio");
    state.SetIterationTime(static_cast<double>(marked.size()) / 22050);
    ratio += static_cast<double>(marked.size()) / static_cast<double>(plain.size());
    gap_marked += static_cast<double>(longest_inner_silence(marked)) / 22.05;
    gap_plain += static_cast<double>(longest_inner_silence(plain)) / 22.05;
    marks += static_cast<double>(names.size());
  }
  auto avg = benchmark::Counter::kAvgIterations;
  state.counters["marked_over_plain"] = benchmark::Counter(ratio, avg);
  state.counters["longest_gap_marked_ms"] = benchmark::Counter(gap_marked, avg);
  state.counters["longest_gap_plain_ms"] = benchmark::Counter(gap_plain, avg);
  state.counters["marks"] = benchmark::Counter(marks, avg);
}

// A message of 1 MB of '&': the time from SPEAK to 701 BEGIN (reading and
// planning it); counter: STOP sent right after it to 703.
void BM_MegabyteOfAmpersands(benchmark::State &state, Which w) {
  ModuleProcess *m = warm(w);
  if (m == nullptr) return state.SkipWithError("module not available");
  const std::string message = speak(std::string(1 << 20, '&').c_str());
  double stop_ms = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    m->send(message);
    if (!m->until("701 ")) return state.SkipWithError("no 701");
    state.SetIterationTime(ms_between(t0, Clock::now()) / 1000);
    auto t1 = Clock::now();
    m->send("STOP\n");
    if (!m->until("703 ")) return state.SkipWithError("no 703");
    stop_ms += ms_between(t1, Clock::now());
  }
  state.counters["stop_to_703_ms"] = benchmark::Counter(stop_ms, benchmark::Counter::kAvgIterations);
}

// STOP (or PAUSE, or QUIT) while the voice's engine takes the request and
// never answers ("cisza"), or its bridge never answers the open ("most"):
// to the answer.  BM_Stop is the same with an engine that works.
void BM_AnswerWhileStalled(benchmark::State &state, const char *voice, const char *command) {
  const std::string expected = std::string(command) == "STOP" ? "703 " : std::string(command) == "PAUSE" ? "704 " : "210 ";
  for (auto _ : state) {
    state.PauseTiming();
    static std::unique_ptr<ModuleProcess> m;
    if (!m) {
      m = std::make_unique<ModuleProcess>(SD_ORVANTA, (place().dir / "warm.conf").string());
      if (!m->start()) return state.SkipWithError("INIT failed");
    }
    m->send(std::string("SET\nsynthesis_voice=") + voice + "\n.\n");
    m->until("203 OK SETTINGS");
    m->send(speak(kShort));
    m->until("701 ");
    usleep(100000);  // the worker is waiting on the engine or bridge
    state.ResumeTiming();
    auto t0 = Clock::now();
    m->send(std::string(command) + "\n");
    if (!m->until(expected)) return state.SkipWithError("no answer");
    state.SetIterationTime(ms_between(t0, Clock::now()) / 1000);
    if (expected == "210 ") m.reset();
  }
}

BENCHMARK_CAPTURE(BM_AnswerWhileStalled, stop_engine, "cisza", "STOP")
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_AnswerWhileStalled, stop_bridge, "most", "STOP")
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_AnswerWhileStalled, pause_bridge, "most", "PAUSE")
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_AnswerWhileStalled, quit_bridge, "most", "QUIT")
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3)->ReportAggregatesOnly(true);

// ---- the whole chain: spd-say, the server, PulseAudio -------------------

pid_t spawn(std::vector<std::string> args, const std::string &out = "/dev/null") {
  pid_t pid = fork();
  if (pid == 0) {
    int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 1);
    dup2(fd, 2);
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

void end(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  for (int i = 0; i < 150; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
    usleep(10000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

// PulseAudio with a null sink, a recorder on its monitor that notes when
// sound arrives, and a server with both modules, in a private runtime folder.
struct Chain {
  pid_t pulse = -1, server = -1, recorder = -1;
  int pipe_fd = -1;
  std::thread reader;
  std::atomic<bool> stop{false};
  std::atomic<int64_t> last_loud{0};  // steady clock, ns

  bool up() {
    if (geteuid() != 0) return false;
    fs::path d = place().dir;
    fs::path run_dir = d / "run", conf = d / "home" / ".config" / "speech-dispatcher";
    fs::create_directories(run_dir);
    fs::permissions(run_dir, fs::perms::owner_all);
    fs::create_directories(conf / "modules");
    setenv("HOME", (d / "home").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", run_dir.c_str(), 1);
    setenv("SPEECHD_ADDRESS", ("unix_socket:" + (d / "speechd.sock").string()).c_str(), 1);
    std::ofstream(conf / "modules" / "orvanta.conf") << "OrvantaDefaultVoice \"ewa\"\n";
    std::ofstream(conf / "speechd.conf")
        << "CommunicationMethod \"unix_socket\"\nSocketPath \"" << (d / "speechd.sock").string()
        << "\"\nTimeout 0\nLogDir \"" << d.string() << "\"\nLogLevel 2\nAudioOutputMethod \"pulse\"\n"
        << "AudioPulseDevice \"cap\"\nAddModule \"orvanta\" \"" << SD_ORVANTA << "\" \"orvanta.conf\"\n"
        << "AddModule \"espeak-ng\" \"sd_espeak-ng\" \"espeak-ng.conf\"\nDefaultModule espeak-ng\n"
        << "DefaultVoiceType \"FEMALE1\"\nDisableAutoSpawn\n";
    pulse = spawn({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit",
                   "--use-pid-file=no", "-L", "module-null-sink sink_name=cap rate=22050 channels=1", "-L",
                   "module-native-protocol-unix auth-anonymous=1"});
    bool ready = false;
    for (int i = 0; i < 100 && !ready; ++i, usleep(50000)) ready = run({"pactl", "info"}) == 0;
    if (!ready) return false;
    server = spawn({"speech-dispatcher", "-s", "-t", "0", "-C", conf.string(), "-P", (d / "sd.pid").string()});
    ready = false;
    for (int i = 0; i < 100 && !ready; ++i, usleep(50000)) ready = run({"timeout", "2", "spd-say", "-O"}) == 0;
    if (!ready) return false;
    int p[2];
    if (pipe2(p, O_CLOEXEC) != 0) return false;
    recorder = fork();
    if (recorder == 0) {
      dup2(p[1], 1);
      execlp("parec", "parec", "-d", "cap.monitor", "--rate=22050", "--channels=1", "--format=s16le",
             "--latency-msec=5", "--raw", static_cast<char *>(nullptr));
      _exit(127);
    }
    close(p[1]);
    pipe_fd = p[0];
    reader = std::thread([this] { listen(); });
    return true;
  }

  void listen() {
    int16_t buf[512];
    while (!stop) {
      pollfd q = {pipe_fd, POLLIN, 0};
      if (poll(&q, 1, 100) <= 0) continue;
      ssize_t n = read(pipe_fd, buf, sizeof buf);
      if (n <= 0) return;
      for (ssize_t i = 0; i < n / 2; ++i) {
        if (std::abs(buf[i]) > 300) {
          last_loud = Clock::now().time_since_epoch().count();
          break;
        }
      }
    }
  }

  // Waits until nothing has been heard for ms (at most 10 s).
  void quiet(int ms) {
    for (int i = 0; i < 1000; ++i) {
      auto since = Clock::now().time_since_epoch().count() - last_loud.load();
      if (since > int64_t{ms} * 1000000) return;
      usleep(10000);
    }
  }

  ~Chain() {
    stop = true;
    if (reader.joinable()) reader.join();
    end(recorder);
    end(server);
    end(pulse);
    if (pipe_fd >= 0) close(pipe_fd);
  }
};

std::unique_ptr<Chain> &chain_slot() {
  static std::unique_ptr<Chain> c;
  return c;
}

Chain *chain() {
  static bool tried = false;
  if (!tried) {
    tried = true;
    chain_slot() = std::make_unique<Chain>();
    if (!chain_slot()->up()) chain_slot().reset();
  }
  return chain_slot().get();
}

void delete_chain() { chain_slot().reset(); }

// From starting spd-say to the first sound recorded from the sink.
void BM_SpdSayFirstSound(benchmark::State &state, Which w, const char *text) {
  Chain *c = chain();
  if (c == nullptr) return state.SkipWithError("needs root, PulseAudio and speech-dispatcher");
  std::string module = w == Orvanta ? "orvanta" : "espeak-ng";
  run({"timeout", "20", "spd-say", "-o", module, "-l", "pl", "-w", "Rozgrzewka."});
  for (auto _ : state) {
    c->quiet(300);
    auto t0 = Clock::now();
    pid_t say = spawn({"timeout", "20", "spd-say", "-o", module, "-l", "pl", "-w", text});
    int64_t heard = 0;
    for (int i = 0; i < 2000 && heard <= t0.time_since_epoch().count(); ++i) {
      usleep(500);
      heard = c->last_loud.load();
    }
    if (heard <= t0.time_since_epoch().count()) return state.SkipWithError("nothing heard");
    state.SetIterationTime(static_cast<double>(heard - t0.time_since_epoch().count()) / 1e9);
    // The rest is not measured.
    run({"timeout", "5", "spd-say", "-S"});
    waitpid(say, nullptr, 0);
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
SIDE_BY_SIDE(BM_MarkedAgainstPlain, long200, 3);
SIDE_BY_SIDE(BM_MegabyteOfAmpersands, one_mb, 3);
SIDE_BY_SIDE(BM_SpdSayFirstSound, short, 5, kShort);
SIDE_BY_SIDE(BM_SpdSayFirstSound, long200, 5, kLong);

}  // namespace

int main(int argc, char **argv) {
  signal(SIGPIPE, SIG_IGN);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  delete_chain();
  Place &p = place();
  if (p.engine > 0) {
    kill(p.engine, SIGTERM);
    waitpid(p.engine, nullptr, 0);
  }
  std::error_code ec;
  fs::remove_all(p.dir, ec);
  return 0;
}
