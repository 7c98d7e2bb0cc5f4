/*
 * Keeps the slot bookkeeping of a flash table: where the next append goes, which deleted slots can
 * be reused and whether the scan saw the whole used part. scanRegion() sets all three from flash;
 * taking, giving back and retiring slots then update them in memory. A failed scan blocks
 * appending until a later scan or eraseUsed() succeeds.
 */
#include "matrixapp/db/AbstractTable.h"

#include <algorithm>
#include <sstream>

#include "matrixapp/base/Debug.h"
#include "matrixapp/db/FlashHandler.h"

namespace {
// The scan's first flash access reads this many bytes (whole slots); each
// further one twice as many, up to the last size: a small table costs one
// small read, a full rights region a few dozen rather than hundreds.
constexpr uint32_t kFirstScanChunkBytes = 4096;
constexpr uint32_t kLastScanChunkBytes = 65536;
}  // namespace

AbstractTable::AbstractTable(const TableRegion& region, const TableTexts& texts)
    : region_(region), texts_(texts), nextFree_(region.start) {}

// Needs limit above start, as the subtraction is unsigned. Start 0, limit 99 and size 10 give 98 /
// 10 = 9 slots; a tenth would end at 100, which is not below 99.
uint32_t AbstractTable::slotCount() const {
  // Slot k exists while start + (k + 1) * size < limit.
  return (region_.limit - region_.start - 1) / region_.slotSize;
}

// The room test is a strict less-than, so ceiling + 1 lets a slot end exactly at the ceiling.
// UINT32_MAX means no ceiling and is kept apart because adding 1 would wrap to 0.
uint32_t AbstractTable::appendLimit() const {
  return std::min<uint32_t>(region_.limit,
                            appendCeiling_ == UINT32_MAX ? UINT32_MAX : appendCeiling_ + 1);
}

bool AbstractTable::hasAppendRoom() const {
  return scanComplete_ && nextFree_ + region_.slotSize < appendLimit();
}

uint32_t AbstractTable::remainingSlots() const {
  if (!scanComplete_ || nextFree_ >= appendLimit()) return 0;
  return (appendLimit() - nextFree_) / region_.slotSize;
}

bool AbstractTable::clearRequired(const char* who, uint32_t count, size_t valid) const {
  const uint32_t remaining = remainingSlots();
  if (tracing()) {
    Diag() << who << "::isClearRequired() - " << count << " Records to be changed Valid[" << valid
           << "] Deleted[" << deleted_.size() << "] Remaining[" << remaining << "] End 0x"
           << std::hex << nextFree_;
  }
  // Equality also asks for a clear: with 9 slots remaining, 8 changes go ahead and 9 do not.
  return count >= remaining;
}

std::string AbstractTable::statsText(size_t valid, const char* remainingLabel) const {
  std::ostringstream text;
  text << "Stats: Valid[" << valid << "] Deleted[" << deleted_.size() << remainingLabel
       << remainingSlots() << "]";
  return text.str();
}

void AbstractTable::traceEnd(uint32_t address) const {
  if (!tracing()) return;
  Diag line;
  line << texts_.endOfTable;
  if (texts_.endNamesAddress) line << std::hex << address;
}

void AbstractTable::scanRegion(const LiveSlotHandler& onLive) {
  const uint32_t size = region_.slotSize;
  uint32_t slotsPerChunk = std::max<uint32_t>(1, kFirstScanChunkBytes / size);
  const uint32_t mostSlotsPerChunk = std::max<uint32_t>(1, kLastScanChunkBytes / size);
  std::vector<uint8_t> chunk;
  deleted_.clear();
  scanComplete_ = true;
  appendCeiling_ = UINT32_MAX;
  uint32_t a = region_.start;
  bool ended = false;
  while (!ended && a + size < region_.limit) {
    // At least 1 here, since the loop condition means that the slot at a exists. With 64-byte
    // slots the chunks grow 64, 128, 256 and so on up to 1024 slots, cut off at the region's end.
    const uint32_t slots = std::min(slotsPerChunk, (slotsEnd() - a) / size);
    slotsPerChunk = std::min(2 * slotsPerChunk, mostSlotsPerChunk);
    chunk.resize(size_t{slots} * size);
    if (!FlashHandler::instance().read(a, chunk.data(), size_t{slots} * size)) {
      if (tracing()) Diag() << texts_.readFailure;
      scanComplete_ = false;
      break;
    }
    // Moves a along with i, so on an end marker a is the address of that blank slot.
    for (uint32_t i = 0; i < slots; ++i, a += size) {
      const uint8_t* image = chunk.data() + size_t{i} * size;
      if (AbstractRecord::isEndMarker(image)) {
        traceEnd(a);
        ended = true;
        break;
      }
      if (image[size - 1] != AbstractRecord::LIVE_MARKER) {
        deleted_.push_back(a);
        if (texts_.tracesDeleted && tracing()) Diag() << " Deleted ";
      } else {
        onLive(a, image);
      }
    }
  }
  // The end marker's slot, the end of a full region, or the first slot of the chunk that could not
  // be read.
  nextFree_ = a;
  if (!scanComplete_) {
    DIAG_IF(CRITICAL_ERRORS) << texts_.readFailure << "0x" << std::hex << a
                             << ": no records are added behind it";
  }
}

bool AbstractTable::takeAppendSlot(uint32_t& address) {
  if (!hasAppendRoom()) return false;
  address = nextFree_;
  nextFree_ += region_.slotSize;
  return true;
}

// Deleted slots are used only once appending fails. This also works after an incomplete scan,
// because the listed slots were all seen by it.
bool AbstractTable::takeSlot(uint32_t& address, bool reportFull) {
  if (takeAppendSlot(address)) return true;
  if (deleted_.empty()) {
    if (reportFull) DIAG_IF(CRITICAL_ERRORS) << texts_.noSpace;
    return false;
  }
  address = deleted_.back();
  deleted_.pop_back();
  if (tracing()) Diag() << texts_.reclaim << std::hex << address;
  return true;
}

uint16_t AbstractTable::unusedId(uint16_t from, const std::function<bool(uint16_t)>& inUse) {
  uint16_t id = from;
  // The counter is 32 bits wide so that it can pass 0xFFFF and end the loop, while id wraps: from
  // 0xFFFF the search skips 0xFFFF and 0 and tests 1 next.
  for (uint32_t tries = 0; tries <= 0xFFFF; ++tries, ++id) {
    if (id != 0 && id != 0xFFFF && !inUse(id)) return id;
  }
  return 0;
}

void AbstractTable::giveBack(uint32_t address) {
  // The slot appended last is undone by moving the end back; another slot, such as a reclaimed
  // one, returns to the list.
  if (address + region_.slotSize == nextFree_) {
    nextFree_ = address;
  } else {
    deleted_.push_back(address);
  }
}

bool AbstractTable::retire(AbstractRecord& record, const char* failureText) {
  if (!record.markDeleted()) {
    DIAG_IF(CRITICAL_ERRORS) << failureText << "0x" << std::hex << record.address();
    return false;
  }
  deleted_.push_back(record.address());
  return true;
}

bool AbstractTable::eraseUsed() {
  // After an incomplete scan the slots behind it may hold records: erase
  // them all so none comes back at the next start.
  const uint32_t end = scanComplete_ ? nextFree_ : slotsEnd();
  const bool erased = FlashHandler::instance().eraseFlash(region_.start, end);
  nextFree_ = region_.start;
  deleted_.clear();
  // A successful erase makes a table usable again after a failed scan; a failed one blocks
  // appends, since old records may remain in flash.
  scanComplete_ = erased;
  return erased;
}

bool AbstractTable::tracing() { return Debug::on(STATIC_DATABASE); }

bool AbstractTable::reporting() { return Debug::on(CRITICAL_ERRORS); }
