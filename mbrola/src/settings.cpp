// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: LGPL-2.1-or-later
// The settings record: creation from the defaults, the setters, and the calls
// the synthesiser expects to find even though the module needs nothing from them.
#include <cstdarg>
#include <cstdlib>

#include "voice_data.h"

using namespace velmira_mbrola;

extern "C" {

VELMIRA_API ModMbrola *velmira_InitModMbrola(void *) {
  auto *mod = static_cast<ModMbrola *>(std::malloc(sizeof(ModMbrola)));
  if (mod)
    *mod = mod_mbrola_defaults;
  return mod;
}

VELMIRA_API void velmira_CloseModMbrola(ModMbrola *mod) { std::free(mod); }

VELMIRA_API void velmira_ModMbrolaSetFlag(ModMbrola *mod, uint32_t value, uint32_t mask) {
  mod->flags = (mod->flags & ~mask) | (value & mask);
}

VELMIRA_API void velmira_ModMbrolaSetVoice(ModMbrola *mod, int32_t selector, ...) {
  va_list args;
  va_start(args, selector);
  switch (selector) {
    case 1:
    case 2:
      // Pitch and speed belong to the synthesiser; the value is consumed only
      // so that the call's argument list is read as the caller built it.
      (void)va_arg(args, double);
      break;
    case 3: {
      int value = va_arg(args, int);
      mod->punct_stretch = value < 0 ? 0 : value > 50 ? 50 : value;
      break;
    }
    default:
      break;
  }
  va_end(args);
}

VELMIRA_API int velmira_ModMbrolaExtras(void *, void *) { return 1; }

VELMIRA_API int velmira_InitInton(ModMbrola *mod) {
  mod->inton_model = &builtin_inton_model;
  return 1;
}

VELMIRA_API int velmira_ReadInton(void *, void *) { return 1; }

}  // extern "C"
