// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
// A native engine for the end-to-end test: it writes each request line, as
// received, to a file and answers with 0.3 s of a tone.  It listens on an
// ephemeral port of 127.0.0.1, prints that port, and ends by itself.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: recording_engine FILE\n");
    return 2;
  }
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || listen(fd, 8) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len) != 0)
    return 1;
  std::printf("%d\n", ntohs(a.sin_port));
  std::fflush(stdout);
  std::vector<short> tone(22050 * 3 / 10);
  for (size_t i = 0; i < tone.size(); ++i) tone[i] = static_cast<short>(9000 * std::sin(2 * M_PI * 440 * i / 22050.0));
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (std::chrono::steady_clock::now() < until) {
    pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, 200) <= 0) continue;
    int c = accept(fd, nullptr, nullptr);
    if (c < 0) continue;
    std::string line;
    char buf[4096];
    while (line.find('\n') == std::string::npos) {
      pollfd q = {c, POLLIN, 0};
      if (poll(&q, 1, 2000) <= 0) break;
      ssize_t n = recv(c, buf, sizeof buf, 0);
      if (n <= 0) break;
      line.append(buf, static_cast<size_t>(n));
    }
    if (FILE *out = std::fopen(argv[1], "ab")) {
      std::fwrite(line.data(), 1, line.size(), out);
      std::fclose(out);
    }
    send(c, tone.data(), tone.size() * sizeof(short), MSG_NOSIGNAL);
    close(c);
  }
  return 0;
}
