// SPDX-FileCopyrightText: 2027 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
// An audio output that plays nothing, in the place of libpcaudio.so.0 for
// the stand-in servers.
//
// libespeak-ng needs libpcaudio only to play sound itself, which the
// servers never ask of it (their output is synchronous: the samples come
// back to them), yet it brings PulseAudio, ALSA, X11, D-Bus, systemd and a
// dozen codecs along: 37 libraries and 218 mappings in every copy of the
// engine.  The engine forks a copy for every request, and the work of a
// fork and its exit grows with the mappings; with this library in their
// place, a copy has 67 mappings and a book of 20 000 words is spoken about
// 8 % sooner (the kernel's share of the engine's time fell from a third to
// a fifth).  The bridge runs a program per worker, and starts it quicker.
//
// The servers are linked with it under libpcaudio's own name, found through
// their run path, so the loader takes it for the library that libespeak-ng
// names, and the real one is never loaded.  Every call fails as if there
// were no sound device.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" {

struct audio_object;

audio_object *create_audio_device_object(const char *, const char *, const char *) {
  return nullptr;
}
int audio_object_open(audio_object *, int, uint32_t, uint8_t) { return -1; }
void audio_object_close(audio_object *) {}
void audio_object_destroy(audio_object *) {}
int audio_object_write(audio_object *, const void *, size_t) { return -1; }
int audio_object_drain(audio_object *) { return -1; }
int audio_object_flush(audio_object *) { return -1; }
const char *audio_object_strerror(audio_object *, int) {
  return std::strerror(ENODEV);
}
}
