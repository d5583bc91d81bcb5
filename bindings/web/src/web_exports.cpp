// What the package reads of the library besides its C interface: the two version constants,
// whose addresses JavaScript cannot take by name.
#include <emscripten.h>

#include "quorvane/quorvane.h"

extern "C" {

EMSCRIPTEN_KEEPALIVE double quorvane_web_version_number() {
  return QuorvaneVersionNumber;
}

EMSCRIPTEN_KEEPALIVE const unsigned char* quorvane_web_version_string() {
  return QuorvaneVersionString;
}

}  // extern "C"
