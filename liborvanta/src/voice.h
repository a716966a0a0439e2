// Opening a voice: the file, the section and the mode's setup.
#pragma once

#include "orvanta.h"

namespace orvanta {

OrvaHandle *open_voice(const char *name, const char *host, int port, char **error);

}  // namespace orvanta
