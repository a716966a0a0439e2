// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: LGPL-2.1-or-later
// The synthesis calls: text in, samples out, through the transport of the
// handle's mode.  Every exported call is a firewall: no exception leaves it.
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <exception>

#include <unistd.h>

#include <string>

#include "audio.h"
#include "conf.h"
#include "error.h"
#include "native.h"
#include "orvanta.h"
#include "sapi.h"
#include "spoken.h"
#include "synth.h"

namespace orvanta {
namespace {

constexpr const char *kBadMode = "Błędny MODE";
constexpr const char *kBadFactor = "Błędny współczynnik pauz: %g";

void set_no_memory(char **error) {
  errno = ENOMEM;
  set_errno_error(error);
}

// The voice's "expand" key: the spoken-form stage is on unless it says no
// (a value that is no boolean is refused when the voice opens).
bool expands(const OrvaHandle *handle) {
  const char *value = handle->section != nullptr ? conf_get(handle->section, "expand") : nullptr;
  return value == nullptr || parse_bool(value) != 0;
}

// ISO-8859-2 text for the engine in its spoken form: the caller's own buffer
// when the stage leaves it as it is, else `spoken`.  The bridge cuts trailing
// blanks off the caller's text in place either way.
char *spoken_iso2(OrvaHandle *handle, char *text, std::string *spoken) {
  if (!expands(handle)) return text;
  if (handle->mode == MODE_SAPI) trim_blank(text);
  *spoken = spoken_form_iso2(text);
  return *spoken == text ? text : spoken->data();
}

int request_fd(WaveHandler request) { return static_cast<int>(reinterpret_cast<intptr_t>(request)); }

int16_t *sentence(OrvaHandle *handle, const char *text, int32_t *leading, int32_t *length, int32_t *trailing,
                  double factor, char **error) {
  std::string spoken;
  if (expands(handle)) {
    spoken = spoken_form(text);
    text = spoken.c_str();
  }
  char *iso = ORVA_toiso2(text);
  if (iso == nullptr) {
    set_error(error, "Puste zdanie");
    return nullptr;
  }
  // Refused before connecting: a factor like this can never be applied.
  if (std::isnan(factor) || std::isinf(factor)) {
    std::free(iso);
    set_error(error, kBadFactor, factor);
    return nullptr;
  }
  int32_t n = 0;
  int16_t *samples = fetch_wave(handle, iso, &n, error);
  std::free(iso);
  if (samples == nullptr) return nullptr;

  int32_t lead = 0, trail = 0;
  int32_t reshaped = n;
  Repause r;
  if (factor == 1.0) {
    // Every pause keeps its length, so the reshaped wave is the wave itself:
    // only the silence is located, one buffer and one copy fewer.
    bool speech = trim_wave(handle, samples, n, &lead, &trail) == 0;
    r = {speech ? Repause::done : Repause::no_speech, speech ? samples : nullptr};
  } else {
    r = repause(handle, samples, &reshaped, factor, &lead, &trail);
  }
  switch (r.status) {
    case Repause::done:
      if (r.samples != samples) std::free(samples);
      samples = r.samples;
      n = reshaped;
      break;
    case Repause::no_speech:  // kept as the engine gave them, normalised
      break;
    case Repause::bad_factor:
      std::free(samples);
      set_error(error, kBadFactor, factor);
      return nullptr;
    case Repause::no_memory:
      std::free(samples);
      set_no_memory(error);
      return nullptr;
  }
  *leading = lead;
  *length = n - lead - trail;
  *trailing = trail;
  return samples;
}

}  // namespace

int16_t *fetch_wave(OrvaHandle *handle, char *text, int32_t *count, char **error) {
  int32_t n = 0;
  int16_t *samples = nullptr;
  switch (handle->mode) {
    case MODE_NATIVE: samples = native_wave(handle, text, &n, error); break;
    case MODE_SAPI: samples = sapi_wave(handle, text, &n, error); break;
    default: set_error(error, "%s", kBadMode); return nullptr;
  }
  if (samples == nullptr) return nullptr;
  normalise_amplitude(samples, n);
  *count = n;
  return samples;
}

}  // namespace orvanta

using namespace orvanta;

extern "C" ORVA_API int16_t *ORVA_getSentence(OrvaHandle *handle, const char *text, int32_t *leading,
                                              int32_t *length, int32_t *trailing, double factor, char **error) {
  try {
    return sentence(handle, text, leading, length, trailing, factor, error);
  } catch (const std::exception &) {  // typed, so a thread cancellation unwinds through
    set_no_memory(error);
    return nullptr;
  }
}

extern "C" ORVA_API int16_t *ORVA_getWave(OrvaHandle *handle, char *text, int32_t *count, char **error) {
  try {
    std::string spoken;
    return fetch_wave(handle, spoken_iso2(handle, text, &spoken), count, error);
  } catch (const std::exception &) {  // typed, so a thread cancellation unwinds through
    set_no_memory(error);
    return nullptr;
  }
}

extern "C" ORVA_API WaveHandler ORVA_initWave(OrvaHandle *handle, char *text, char **error) {
  try {
    std::string spoken;
    switch (handle->mode) {
      case MODE_NATIVE:
        text = spoken_iso2(handle, text, &spoken);
        return reinterpret_cast<WaveHandler>(static_cast<intptr_t>(native_send(handle, text, error)));
      case MODE_SAPI: return sapi_send(handle, spoken_iso2(handle, text, &spoken), error);
      default: set_error(error, "%s", kBadMode); return nullptr;
    }
  } catch (const std::exception &) {  // typed, so a thread cancellation unwinds through
    set_no_memory(error);
    return handle->mode == MODE_NATIVE ? reinterpret_cast<WaveHandler>(intptr_t{-1}) : nullptr;
  }
}

extern "C" ORVA_API int16_t *ORVA_fetchWave(OrvaHandle *handle, WaveHandler request, int32_t *count, char **error) {
  try {
    switch (handle->mode) {
      case MODE_NATIVE: return native_receive(handle, request_fd(request), count, error);
      case MODE_SAPI: return sapi_receive(handle, static_cast<FILE *>(request), count, error);
      default: set_error(error, "%s", kBadMode); return nullptr;
    }
  } catch (const std::exception &) {  // typed, so a thread cancellation unwinds through
    set_no_memory(error);
    return nullptr;
  }
}

extern "C" ORVA_API void ORVA_freeWaveHandler(OrvaHandle *handle, WaveHandler request) {
  switch (handle->mode) {
    case MODE_NATIVE: close(request_fd(request)); break;
    // A failed bridge start gives none; there is no stream to close then.
    case MODE_SAPI:
      if (request != nullptr) fclose(static_cast<FILE *>(request));
      break;
    default: break;
  }
}
