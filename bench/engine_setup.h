// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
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

#include "processes.h"

namespace bench {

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
