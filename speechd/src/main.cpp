// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
// sd_orvanta: speech-dispatcher's output module for the voices of orvanta.cfg.
// The server starts it with the path of its configuration file (orvanta.conf)
// and speaks to it over standard input and output.
#include <csignal>
#include <cstdio>
#include <exception>

#include "module.h"

int main(int argc, char **argv) {
  // A server that has gone away shows up as a failed write, not a signal.
  std::signal(SIGPIPE, SIG_IGN);
  try {
    orvanta::sd::Module module(0, 1, argc > 1 ? argv[1] : "");
    return module.run();
  } catch (const std::exception &e) {
    std::fprintf(stderr, "sd_orvanta: %s\n", e.what());
    return 1;
  }
}
