// Placeholder until the bridge mode lands: opening a bridge voice fails cleanly.
#include <cstdlib>

#include "internal.h"

namespace orvanta {

OrvaHandle *sapi_setup(OrvaConf *conf, ConfSection *section, const char *, int, char **error) {
  set_error(error, "Tryb opensapi.rockbox nie jest obsługiwany w sekcji [%s]", section->name);
  orva_FreeConf(conf);
  return nullptr;
}

void sapi_free(OrvaHandle *) {}

}  // namespace orvanta
