// Wall time of one short sentence to a WAV file: orvanta-say through the
// running stand-in engine, against espeak-ng writing the same sentence itself.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

extern char **environ;

namespace {

const char *kSentence = "Dzień dobry, jak się masz?";

int run(const std::vector<std::string> &args) {
  std::vector<char *> argv;
  for (const auto &a : args) argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int free_port() {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr *>(&a), &len);
  close(s);
  return ntohs(a.sin_port);
}

// The engine and a working directory with its orvanta.cfg, for the whole run.
struct Setup {
  Setup() {
    char tmpl[] = "/tmp/orvanta-say-bench-XXXXXX";
    dir = mkdtemp(tmpl);
    port = free_port();
    std::ofstream(dir / "orvanta.cfg") << "[ewa]\nmode = native\nfrequency = 22050\nport = " << port << "\n";
    std::string p = std::to_string(port);
    pid = fork();
    if (pid == 0) {
      execl(ENGINE_BINARY, ENGINE_BINARY, "--port", p.c_str(), "-l", ENGINE_VOICE, "--vol", "99",
            static_cast<char *>(nullptr));
      _exit(127);
    }
    setenv("HOME", dir.c_str(), 1);
    std::filesystem::current_path(dir);
    for (int i = 0; i < 200 && run({SAY_BINARY, "-o", "warm.wav", "rozgrzewka"}) != 0; ++i) usleep(20000);
  }
  ~Setup() {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    std::filesystem::current_path("/");
    std::filesystem::remove_all(dir);
  }
  std::filesystem::path dir;
  int port = 0;
  pid_t pid = -1;
};

Setup &setup() {
  static Setup s;
  return s;
}

void BM_OrvantaSay(benchmark::State &state) {
  setup();
  for (auto _ : state)
    if (run({SAY_BINARY, "-o", "x.wav", kSentence}) != 0) state.SkipWithError("orvanta-say failed");
}
BENCHMARK(BM_OrvantaSay)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_EspeakNg(benchmark::State &state) {
  setup();
  for (auto _ : state)
    if (run({"espeak-ng", "-v", "pl", "-w", "y.wav", kSentence}) != 0) state.SkipWithError("espeak-ng failed");
}
BENCHMARK(BM_EspeakNg)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
