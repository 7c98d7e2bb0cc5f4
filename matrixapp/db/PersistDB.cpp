#include "matrixapp/db/PersistDB.h"

#include <algorithm>
#include <cstdint>

#include "matrixapp/core/Debug.h"
#include "matrixapp/db/FlashHandler.h"

namespace {
const uint8_t kMagicWord[4] = {0x12, 0x34, 0x56, 0x78};
}  // namespace

PersistDB& PersistDB::instance() {
  static PersistDB db;
  return db;
}

bool PersistDB::checkMagic() {
  FlashHandler& flash = FlashHandler::instance();
  uint8_t word[sizeof kMagicWord];
  if (!flash.read(FlashHandler::AREA_START, word, sizeof word)) {
    if (Debug::on(CRITICAL_ERRORS)) {
      Diag() << "PersistDB::checkMagic() - failed to read at 0x" << std::hex << FlashHandler::AREA_START;
    }
    return false;
  }
  if (!std::equal(word, word + sizeof word, kMagicWord)) return false;
  flash.eraseFlash(FlashHandler::AREA_START, FlashHandler::AREA_END);
  return true;
}
