// The stand-in engine running for a whole benchmark binary, with a working
// directory and HOME of its own holding the voice's orvanta.cfg.
#ifndef ORVANTA_BENCH_ENGINE_SETUP_H
#define ORVANTA_BENCH_ENGINE_SETUP_H

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char **environ;

namespace bench {

// Runs a program with its output thrown away; its exit status, or -1.
inline int run(const std::vector<std::string> &args) {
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

inline int free_port() {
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

struct EngineSetup {
  EngineSetup() {
    char tmpl[] = "/tmp/orvanta-bench-XXXXXX";
    dir = mkdtemp(tmpl);
    port = free_port();
    std::ofstream(dir / "orvanta.cfg") << "[ewa]\nmode = native\nfrequency = 22050\nport = " << port << "\n";
    std::string p = std::to_string(port);
    // ORVANTA_BENCH_ENGINE names another engine program to compare with.
    const char *engine = std::getenv("ORVANTA_BENCH_ENGINE");
    if (engine == nullptr || *engine == '\0') engine = ENGINE_BINARY;
    pid = fork();
    if (pid == 0) {
      execl(engine, engine, "--port", p.c_str(), "-l", ENGINE_VOICE, "--vol", "99", static_cast<char *>(nullptr));
      _exit(127);
    }
    setenv("HOME", dir.c_str(), 1);
    std::filesystem::current_path(dir);
    for (int i = 0; i < 200 && run({SAY_BINARY, "-o", "warm.wav", "rozgrzewka"}) != 0; ++i) usleep(20000);
  }
  ~EngineSetup() {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    std::filesystem::current_path("/");
    std::filesystem::remove_all(dir);
  }
  std::filesystem::path dir;
  int port = 0;
  pid_t pid = -1;
};

inline EngineSetup &engine_setup() {
  static EngineSetup s;
  return s;
}

}  // namespace bench

#endif
