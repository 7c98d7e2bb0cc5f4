// Arbitrary bytes as a request: the 14 lines must come back within their
// limits whatever the input holds.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "dirgate/DirgateProtocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  FILE* in = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  if (!in) return 0;
  for (int i = 0; i < REQUEST_FIELD_COUNT; ++i) {
    std::string line = readRequestLine(in);
    if (line.size() > kRequestLineMax ||
        line.find_first_of(std::string("\n\0\x01\x11", 4)) != std::string::npos)
      abort();
  }
  fclose(in);
  return 0;
}
