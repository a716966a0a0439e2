// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: LGPL-2.1-or-later
// Opening a voice: the file, the section and the mode's setup.
#pragma once

#include "orvanta.h"

namespace orvanta {

OrvaHandle *open_voice(const char *name, const char *host, int port, char **error);

}  // namespace orvanta
