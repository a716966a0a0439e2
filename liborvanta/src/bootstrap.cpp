// Placeholder until the bootstrap lands: no file is ever generated.
#include "internal.h"

namespace orvanta {

int bootstrap_conf(const char *) { return 0; }

}  // namespace orvanta
