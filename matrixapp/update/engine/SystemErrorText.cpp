#include "matrixapp/update/engine/SystemErrorText.h"

#include <cstring>

classlib::String systemErrorText(int error) {
  char text[128];
  // The GNU form: the result may point at a static text instead of `text`.
  return classlib::String(::strerror_r(error, text, sizeof text));
}
