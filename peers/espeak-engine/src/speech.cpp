// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The worker's side: espeak-ng's samples go to the client while they are
// made, and a client that has gone ends its synthesis at the next chunk.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>

#include <poll.h>
#include <sys/socket.h>

#include <espeak-ng/speak_lib.h>

#include "engine.h"
#include "standin.h"

namespace engine {
namespace {

constexpr const char *program = "espeak-engine";
// Milliseconds of speech per callback, so per check that the client is
// still there.  At espeak-ng's speed 200 ms of speech take well
// under a millisecond, so a client that leaves is noticed at once; shorter
// chunks only add calls (20 ms chunks cost a fifth more per sentence).  The
// length also shapes what espeak-ng makes: with 1000 ms the same sentence
// came out at another level and with a longer quiet end, so it stays.
constexpr int chunk_ms = 200;
// The chunks are sent some at a time: each send over loopback runs the
// receiving side in the sender and wakes the client's reader, and with one
// send per chunk (9 KB) the wake-ups alone were a twentieth of the engine's
// time on a book.  64 KB are 1.5 s of speech, made in a few milliseconds;
// the library takes a reply whole in any case.
constexpr size_t send_batch = 65536;
// The voice as espeak-ng names it, set again after the warm-up.
std::string voice_name;

using clock = std::chrono::steady_clock;

struct Client {
  int fd;
  long long wait_left_ms;  // what is left of the client's time to take its speech
  int control;             // the server's socket, told that this worker is alive
  clock::time_point said;  // when it was last told
  bool cut = false;        // the speech was not all sent
  std::string held;        // made, not sent yet
};

// Rare enough to cost nothing, often enough for the server to tell a
// worker at work from one that is stopped or stuck.  False when the server
// has gone: a heir has no parent-death signal to end it then, and its
// client must get the reset that the server's end means.
bool say_alive(Client *c) {
  auto now = clock::now();
  if (now - c->said < std::chrono::milliseconds(alive_interval_ms)) return true;
  c->said = now;
  return send(c->control, &alive_signal, 1, MSG_NOSIGNAL | MSG_DONTWAIT) == 1 || errno == EAGAIN;
}

bool gone(int fd) {
  pollfd p = {fd, 0, 0};
  return poll(&p, 1, 0) > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0;
}

// The time spent waiting for room is added up over the whole exchange, so a
// client that takes its speech a byte at a time cannot stretch it for ever.
bool send_all(Client *c, const char *p, size_t n) {
  while (n > 0) {
    ssize_t w = send(c->fd, p, n, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (w > 0) {
      p += w;
      n -= static_cast<size_t>(w);
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    if (w == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return false;
    if (c->wait_left_ms <= 0 || !say_alive(c)) return false;
    auto t0 = clock::now();
    pollfd pf = {c->fd, POLLOUT, 0};
    int r = poll(&pf, 1, static_cast<int>(std::min<long long>(c->wait_left_ms, alive_interval_ms)));
    c->wait_left_ms -= std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() - t0).count();
    if (r < 0 && errno != EINTR) return false;
    if (r > 0 && (pf.revents & (POLLERR | POLLHUP)) != 0) return false;
  }
  return true;
}

bool send_held(Client *c) {
  bool ok = send_all(c, c->held.data(), c->held.size());
  c->held.clear();
  return ok;
}

int stream_out(short *wav, int count, espeak_EVENT *events) {
  auto *c = static_cast<Client *>(events->user_data);
  if (c == nullptr) return 0;  // the warm-up: nobody to send to
  if (wav != nullptr && count > 0)
    c->held.append(reinterpret_cast<const char *>(wav), static_cast<size_t>(count) * sizeof(short));
  bool ok = say_alive(c) && (c->held.size() >= send_batch ? send_held(c) : !gone(c->fd));
  if (!ok) c->cut = true;
  return ok ? 0 : 1;  // 1 tells espeak-ng to stop
}

bool synth(const std::string &utf8, Client *client) {
  espeak_ERROR e = espeak_Synth(utf8.c_str(), utf8.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, client);
  if (e != EE_OK) fprintf(stderr, "%s: synteza nie powiodla sie (blad espeak-ng %d)\n", program, static_cast<int>(e));
  return e == EE_OK;
}

}  // namespace

bool start_espeak(const Voice &v, int volume) {
  int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, chunk_ms, nullptr, espeakINITIALIZE_DONT_EXIT);
  if (rate <= 0) {
    fprintf(stderr, "%s: nie mozna uruchomic espeak-ng\n", program);
    return false;
  }
  if (rate != v.samplerate) {
    fprintf(stderr, "%s: espeak-ng daje %d Hz, plik glosu podaje '%d'\n", program, rate, v.samplerate);
    return false;
  }
  voice_name = v.variant.empty() ? v.voice : v.voice + "+" + v.variant;
  const std::string &name = voice_name;
  if (espeak_SetVoiceByName(name.c_str()) != EE_OK) {
    fprintf(stderr, "%s: espeak-ng nie zna glosu '%s'\n", program, name.c_str());
    return false;
  }
  espeak_SetParameter(espeakRATE, v.rate, 0);
  espeak_SetParameter(espeakPITCH, v.pitch, 0);
  espeak_SetParameter(espeakVOLUME, volume, 0);
  espeak_SetSynthCallback(stream_out);
  return true;
}

// Every worker is a fresh copy of the serving process, so every request
// starts from one synthesiser state.  The first synthesis and the first
// recoding (iconv loads its module) cost more: both are paid here, once,
// by the server before its first worker, so that every copy starts warm.
// Done in each worker instead, it was a tenth of the engine's work on a
// book, and the first request of a copy is no slower for it.
void warm_up() {
  synth(standin::speakable(iso2_to_utf8("Dzie\xf1 dobry.")), nullptr);
  // A voice with an echo keeps the warm-up's last 140 ms or so in its echo
  // line, which would ring faintly before the first request's speech; only
  // setting the voice again clears it.
  espeak_SetVoiceByName(voice_name.c_str());
}

bool speak_to(int fd, const std::string &line, int timeout_seconds, int control) {
  Client client{fd, timeout_seconds * 1000LL, control, clock::now(), false, {}};
  client.held.reserve(2 * send_batch);  // a batch and the chunk that fills it
  bool made = synth(standin::speakable(iso2_to_utf8(line)), &client);
  if (made && !client.cut && !client.held.empty() && !send_held(&client)) client.cut = true;
  return made && !client.cut;
}

}  // namespace engine
