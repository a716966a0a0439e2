// Writing a missing "orvanta.cfg" from the voices of a local bridge.
#pragma once

#include <cstdio>

namespace orvanta {

// Asks the bridge on 127.0.0.1 for its engines and writes path; 1 when a
// file was written.
int bootstrap_conf(const char *path);
// Steps of bootstrap_conf after the request: reads engine lines from bridge
// (not closed) and writes path; 1 when a file was written.
int bootstrap_from_stream(FILE *bridge, const char *path);

}  // namespace orvanta
