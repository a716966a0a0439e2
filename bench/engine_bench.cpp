// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The stand-in engine as its clients meet it, each figure beside a baseline
// in the same run:
//  - short sentences in a row: the worker pool against one process that
//    synthesises in its own espeak-ng, in turn (the pool's overhead);
//  - one client against four at once (throughput);
//  - four long requests at once against the same four in a row;
//  - a short sentence right after an abandoned long one, against alone;
//  - a 20 000-word text read sentence by sentence with as many requests in
//    flight as workers (4, and the engine's default), against `espeak-ng -w`
//    on the same text;
//  - a cold start (no engine running): the library's respawn up to the
//    first sentence, against starting the engine by hand and connecting
//    every millisecond until it answers.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>
#include <espeak-ng/speak_lib.h>

#include "native.h"
#include "standin.h"

namespace {

constexpr int workers = 4;
const char short_text[] = "Dzie\xf1 dobry, to jest kr\xf3tkie zdanie.";

sockaddr_in loopback(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

int listen_any(int *port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a = loopback(0);
  bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
  listen(fd, 128);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
  *port = ntohs(a.sin_port);
  return fd;
}

OrvaHandle handle(int port) {
  OrvaHandle h{};
  h.mode = MODE_NATIVE;
  h.frequency = 22050;
  h.timeout = 1000;
  h.nativeAddr = loopback(port);
  h.nativePort = port;
  return h;
}

size_t speak(int port, const char *text) {
  OrvaHandle h = handle(port);
  int32_t count = 0;
  int16_t *s = orvanta::native_wave(&h, text, &count, nullptr);
  free(s);
  return s == nullptr ? 0 : static_cast<size_t>(count);
}

// The real program on a free port, with the shipped voice and `lines` added.
class EngineProcess {
 public:
  explicit EngineProcess(const std::string &lines) {
    char dir[] = "/tmp/engine-bench-XXXXXX";
    dir_ = mkdtemp(dir);
    std::ifstream in(ENGINE_VOICE);
    std::string voice((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream(dir_ + "/v") << voice << "\nidle = 60\n" << lines;
    int probe = listen_any(&port_);
    close(probe);
    pid_ = fork();
    if (pid_ == 0) {
      std::string port = std::to_string(port_), file = dir_ + "/v";
      execl(ENGINE_BINARY, ENGINE_BINARY, "--port", port.c_str(), "-l", file.c_str(), static_cast<char *>(nullptr));
      _exit(127);
    }
    for (int i = 0; i < 500; ++i) {
      if (speak(port_, "Tak.") > 0) return;
      usleep(10000);
    }
  }
  ~EngineProcess() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    std::remove((dir_ + "/v").c_str());
    rmdir(dir_.c_str());
  }
  int port() const { return port_; }

 private:
  std::string dir_;
  int port_ = 0;
  pid_t pid_ = -1;
};

// The bench texts use only ASCII and Polish letters of ISO-8859-2.
std::string iso2_utf8(const std::string &iso) {
  std::string out;
  for (unsigned char c : iso) {
    if (c < 0x80) {
      out += static_cast<char>(c);
      continue;
    }
    static const std::pair<unsigned char, const char *> letters[] = {
        {0xb1, "ą"}, {0xe6, "ć"}, {0xea, "ę"}, {0xb3, "ł"}, {0xf1, "ń"}, {0xf3, "ó"}, {0xb6, "ś"}, {0xbc, "ź"}, {0xbf, "ż"}};
    for (auto &[byte, text] : letters)
      if (byte == c) out += text;
  }
  return out;
}

// One process, one espeak-ng, one request at a time: the engine's former way.
int collect(short *wav, int count, espeak_EVENT *events) {
  auto *out = static_cast<std::vector<short> *>(events->user_data);
  if (wav != nullptr && count > 0) out->insert(out->end(), wav, wav + count);
  return 0;
}

class InProcessServer {
 public:
  InProcessServer() {
    // Once per process: the benchmark may make this server several times,
    // and espeak-ng does not start again after it has been ended.
    static bool started = [] {
      espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT);
      espeak_SetVoiceByName("pl+f2");
      espeak_SetParameter(espeakRATE, 165, 0);
      espeak_SetParameter(espeakPITCH, 60, 0);
      espeak_SetSynthCallback(collect);
      return true;
    }();
    (void)started;
    listener_ = listen_any(&port_);
    thread_ = std::thread([this] { run(); });
  }
  ~InProcessServer() {
    stop_ = true;
    thread_.join();
    close(listener_);
  }
  int port() const { return port_; }

 private:
  void run() {
    while (!stop_) {
      pollfd p = {listener_, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      int fd = accept(listener_, nullptr, nullptr);
      std::string line;
      char buf[4096];
      while (line.find('\n') == std::string::npos) {
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        line.append(buf, static_cast<size_t>(n));
      }
      line.resize(line.find('\n') == std::string::npos ? line.size() : line.find('\n'));
      std::string utf8 = iso2_utf8(line);
      std::vector<short> samples;
      espeak_Synth(utf8.c_str(), utf8.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, &samples);
      const char *at = reinterpret_cast<const char *>(samples.data());
      size_t left = samples.size() * 2;
      while (left > 0) {
        ssize_t n = send(fd, at, left, MSG_NOSIGNAL);
        if (n <= 0) break;
        at += n;
        left -= static_cast<size_t>(n);
      }
      close(fd);
    }
  }
  int listener_;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

void short_in_a_row(benchmark::State &state, int port) {
  size_t samples = 0;
  for (auto _ : state) samples += speak(port, short_text);
  if (samples == 0) state.SkipWithError("no speech");
  state.SetItemsProcessed(state.iterations());
}

void BM_ShortInARow_OneProcess(benchmark::State &state) {
  InProcessServer server;
  short_in_a_row(state, server.port());
}

void BM_ShortInARow_WorkerPool(benchmark::State &state) {
  EngineProcess engine("workers = 4\n");
  short_in_a_row(state, engine.port());
}

// Sentences spoken by `clients` threads at once, each in a row.
void BM_Throughput_WorkerPool(benchmark::State &state) {
  EngineProcess engine("workers = 4\n");
  int clients = static_cast<int>(state.range(0));
  const char text[] = "Ala ma kota, a kot ma Al\xea, i to jest ca\xb3" "a historia tego domu.";
  for (auto _ : state) {
    std::vector<std::thread> t;
    for (int c = 0; c < clients; ++c)
      t.emplace_back([&] {
        for (int i = 0; i < 8; ++i) speak(engine.port(), text);
      });
    for (auto &x : t) x.join();
  }
  state.SetItemsProcessed(state.iterations() * clients * 8);
}

std::string sentences(int count) {
  static const char *pool[] = {
      "Ala ma kota, a kot ma Al\xea. ",
      "Wczoraj wieczorem pada\xb3 deszcz, wi\xea" "c zostali\xb6my w domu. ",
      "Pi\xea" "\xe6 minut p\xf3\xbcniej poci\xb1g ruszy\xb3 z peronu drugiego. ",
      "Nie wiem, czy jutro zd\xb1\xbf\xea na spotkanie o dziewi\xb1tej. ",
  };
  std::string t;
  for (int i = 0; i < count; ++i) t += pool[i % 4];
  return t;
}

// Four requests of about 1000 words each.
void four_long(benchmark::State &state, bool at_once) {
  EngineProcess engine("workers = 4\n");
  std::string text = sentences(120);
  for (auto _ : state) {
    if (at_once) {
      std::vector<std::thread> t;
      for (int c = 0; c < 4; ++c) t.emplace_back([&] { speak(engine.port(), text.c_str()); });
      for (auto &x : t) x.join();
    } else {
      for (int c = 0; c < 4; ++c) speak(engine.port(), text.c_str());
    }
  }
}
void BM_FourLong_InARow(benchmark::State &state) { four_long(state, false); }
void BM_FourLong_AtOnce(benchmark::State &state) { four_long(state, true); }

// With one worker, so that only the stop frees it for the short sentence.
void BM_ShortAlone_OneWorker(benchmark::State &state) {
  EngineProcess engine("workers = 1\n");
  short_in_a_row(state, engine.port());
}

void BM_ShortAfterAbandoned_OneWorker(benchmark::State &state) {
  EngineProcess engine("workers = 1\n");
  std::string text = sentences(1000);  // about 5000 words
  OrvaHandle h = handle(engine.port());
  std::vector<char> some(100000);
  for (auto _ : state) {
    state.PauseTiming();
    int fd = orvanta::native_send(&h, text.c_str(), nullptr);
    if (recv(fd, some.data(), some.size(), MSG_WAITALL) <= 0) state.SkipWithError("no speech");
    close(fd);
    state.ResumeTiming();
    speak(engine.port(), short_text);
  }
}

// A reader: the text in sentences, as many in flight as there are workers.
std::vector<std::string> split(const std::string &text) {
  std::vector<std::string> out;
  size_t from = 0;
  for (size_t dot; (dot = text.find(". ", from)) != std::string::npos; from = dot + 2)
    out.push_back(text.substr(from, dot + 1 - from));
  return out;
}

void read_20000_words(benchmark::State &state, const std::string &lines, int readers) {
  EngineProcess engine(lines);
  std::vector<std::string> parts = split(sentences(2400));  // about 20 000 words
  for (auto _ : state) {
    std::atomic<size_t> next{0};
    std::atomic<size_t> samples{0};
    std::vector<std::thread> t;
    for (int c = 0; c < readers; ++c)
      t.emplace_back([&] {
        for (size_t i; (i = next++) < parts.size();) samples += speak(engine.port(), parts[i].c_str());
      });
    for (auto &x : t) x.join();
    if (samples == 0) state.SkipWithError("no speech");
  }
  state.counters["workers"] = readers;
}

void BM_Reader20000Words_WorkerPool(benchmark::State &state) { read_20000_words(state, "workers = 4\n", workers); }

// The engine's own default pool, and as many sentences in flight.
void BM_Reader20000Words_DefaultWorkers(benchmark::State &state) {
  read_20000_words(state, "", standin::default_workers());
}

void BM_Reader20000Words_EspeakNgW(benchmark::State &state) {
  char dir[] = "/tmp/engine-bench-XXXXXX";
  std::string d = mkdtemp(dir);
  {
    std::ofstream out(d + "/text");
    out << iso2_utf8(sentences(2400));
  }
  std::string cmd = "espeak-ng -v pl+f2 -s 165 -p 60 -f " + d + "/text -w " + d + "/out.wav";
  for (auto _ : state)
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("espeak-ng failed");
  std::remove((d + "/text").c_str());
  std::remove((d + "/out.wav").c_str());
  rmdir(d.c_str());
}

}  // namespace

// The engine's own start-up: its program run as the library would run it,
// connected to every millisecond until it answers one sentence.
void BM_ColdStart_EngineByHand(benchmark::State &state) {
  for (auto _ : state) {
    int probe_port = 0;
    close(listen_any(&probe_port));
    std::string port = std::to_string(probe_port);
    pid_t pid = fork();
    if (pid == 0) {
      execl(ENGINE_BINARY, ENGINE_BINARY, "-d", "--port", port.c_str(), "-l", ENGINE_VOICE, "--vol", "99",
            static_cast<char *>(nullptr));
      _exit(127);
    }
    size_t n = 0;
    for (int i = 0; i < 5000 && n == 0; ++i) {
      n = speak(probe_port, short_text);
      if (n == 0) usleep(1000);
    }
    state.PauseTiming();
    if (n == 0) state.SkipWithError("the engine did not answer");
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    state.ResumeTiming();
  }
}

// The library with nothing listening: it starts the engine client itself
// and tries the connect early and often until the engine answers.
void BM_ColdStart_LibraryRespawn(benchmark::State &state) {
  std::string program = ENGINE_BINARY, voice = ENGINE_VOICE;
  for (auto _ : state) {
    int probe_port = 0;
    close(listen_any(&probe_port));
    OrvaHandle h = handle(probe_port);
    h.respawn = 1;
    h.ivonacl = program.data();
    h.voice = voice.data();
    int32_t count = 0;
    int16_t *s = orvanta::native_wave(&h, short_text, &count, nullptr);
    state.PauseTiming();
    if (s == nullptr) state.SkipWithError("the respawned engine did not answer");
    free(s);
    if (h.pid > 0) kill(h.pid, SIGKILL);  // not our child: init reaps it
    state.ResumeTiming();
  }
}

BENCHMARK(BM_ShortInARow_OneProcess)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_ShortInARow_WorkerPool)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_Throughput_WorkerPool)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FourLong_InARow)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FourLong_AtOnce)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ShortAlone_OneWorker)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShortAfterAbandoned_OneWorker)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_Reader20000Words_WorkerPool)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Reader20000Words_DefaultWorkers)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Reader20000Words_EspeakNgW)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK(BM_ColdStart_EngineByHand)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ColdStart_LibraryRespawn)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(10);

BENCHMARK_MAIN();
