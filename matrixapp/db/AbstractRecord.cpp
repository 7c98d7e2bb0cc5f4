/*
 * Turns a record into its flash slot image and writes it, or overwrites just the marker byte to
 * delete it. Subclasses supply the slot size and the fields.
 */
#include "matrixapp/db/AbstractRecord.h"

#include <cstring>
#include <vector>

#include "matrixapp/base/Debug.h"
#include "matrixapp/db/FlashHandler.h"

void AbstractRecord::toImage(uint8_t* image) const {
  std::memset(image, 0xFF, slotSize());
  writeFields(image);
  // Written after the fields, so a field that reached the last byte cannot make the record read as
  // deleted.
  image[slotSize() - 1] = LIVE_MARKER;
}

bool AbstractRecord::isEndMarker(const uint8_t* image) {
  return image[0] == 0xFF && image[1] == 0xFF && image[2] == 0xFF;
}

bool AbstractRecord::store() {
  std::vector<uint8_t> image(slotSize());
  toImage(image.data());
  if (isEndMarker(image.data())) {
    DIAG_IF(CRITICAL_ERRORS) << "AbstractRecord::store() - image would read as end of table at 0x"
                             << std::hex << address_;
    return false;
  }
  return FlashHandler::instance().write(address_, image.data(), image.size());
}

bool AbstractRecord::markDeleted() {
  // Set before the write, so isDeleted() is true even if the write fails.
  deleted_ = true;
  const uint8_t marker = DELETED_MARKER;
  return FlashHandler::instance().write(address_ + static_cast<uint32_t>(slotSize()) - 1, &marker,
                                        1);
}
