// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
// A caller may cancel a thread that is waiting on an engine; the library's
// exception guards must let the cancellation unwind instead of aborting the
// whole program.
#include <pthread.h>
#include <unistd.h>

#include <cstring>

#include <gtest/gtest.h>

#include "loopback_server.h"
#include "orvanta.h"

namespace {

// A listener that never accepts: the connect completes in the backlog and the
// request then waits for an answer that never comes.
struct SilentListener {
  SilentListener() : fd(testnet::listen_loopback(4, &port)) {}
  ~SilentListener() { close(fd); }
  int port = 0;
  int fd = -1;
};

void *speak(void *arg) {
  auto *handle = static_cast<OrvaHandle *>(arg);
  int32_t lead = 0, len = 0, trail = 0;
  int16_t *s = ORVA_getSentence(handle, "Dzień dobry", &lead, &len, &trail, 1.0, nullptr);
  return s;  // not reached when cancelled
}

TEST(Cancellation, ThreadWaitingForTheEngineCanBeCancelled) {
#if defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer's runtime cannot follow a cancelled thread's unwinding
  // (its own CHECK fails); the normal build runs this test.
  GTEST_SKIP() << "thread cancellation is not supported under AddressSanitizer";
#endif
  SilentListener server;
  OrvaHandle handle;
  std::memset(&handle, 0, sizeof handle);
  handle.mode = MODE_NATIVE;
  handle.silmpx = 1.0;
  handle.timeout = 1000;
  handle.frequency = 22050;
  handle.nativeAddr = testnet::loopback(server.port);
  handle.nativePort = server.port;

  pthread_t t;
  ASSERT_EQ(pthread_create(&t, nullptr, speak, &handle), 0);
  usleep(200 * 1000);  // let it reach the read that never returns
  ASSERT_EQ(pthread_cancel(t), 0);
  void *result = nullptr;
  ASSERT_EQ(pthread_join(t, &result), 0);
  EXPECT_EQ(result, PTHREAD_CANCELED);
}

}  // namespace
