// Feeds arbitrary header blocks to the update archive reader's header
// parser and checks what it accepts: a name that fits the name and prefix
// fields, a size the octal field can hold, and a top-level name that is a
// single plain component.
#include <cstdlib>
#include <cstring>

#include "matrixapp/update/UpdateArchive.h"

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

void checkTopLevelName(const std::string& memberName) {
  bool refused = false;
  const std::string name = UpdateArchive::topLevelName(memberName, refused);
  if (name.empty()) return;
  require(!refused);
  require(name.find('/') == std::string::npos && name != "." && name != "..");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint8_t block[UpdateArchive::kBlockSize] = {};
  std::memcpy(block, data, size < sizeof block ? size : sizeof block);
  const UpdateArchive::Header header = UpdateArchive::parseHeader(block);
  require(header.name.size() <= 100 + 1 + 155);
  require(header.size < (uint64_t(1) << 36));  // eleven octal digits and one more
  checkTopLevelName(header.name);
  if (size > sizeof block)
    checkTopLevelName(
        std::string(reinterpret_cast<const char*>(data) + sizeof block, size - sizeof block));
  return 0;
}
