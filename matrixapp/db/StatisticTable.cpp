/*
 * Keeps one counter per statistic type in flash, found through index_ by type. The flash from
 * START on is shared with host_, whose records may grow into it. init therefore scans only when
 * the host has nothing there, and methods that write call claimRegion first, which fails if the
 * host is in the way and otherwise stops its appends at START. A counter has to be created before
 * it can be set or stored.
 */
#include "matrixapp/db/StatisticTable.h"

#include "matrixapp/base/Debug.h"

namespace {

const TableTexts kStatisticTexts = {
    " StatisticID: Invalid ",
    false,
    "StatisticTable::fetchStatisticRecord() - failed to read ",
    true,
    "StatisticTable::create() - Taking a slot off the deleted list ",
    "StatisticTable::create() - No space in statistic table and no deleted records to reclaim",
};
const char* const kStatisticMarkFailed = "StatisticTable::remove() - failed to set deleted flag ";

}  // namespace

StatisticTable::StatisticTable(AbstractTable& host)
    : AbstractTable({START, LIMIT, StatisticRecord::SLOT_SIZE}, kStatisticTexts), host_(host) {}

void StatisticTable::init() {
  index_.clear();
  if (tracing()) Diag() << "StatisticTable::init() - Start 0x" << std::hex << START;
  if (host_.usesFrom(START)) {
    if (tracing()) Diag() << "StatisticTable::init() - region holds rights records, not scanned";
  } else {
    scanRegion([this](uint32_t address, const uint8_t* image) { admit(address, image); });
    // The host is held back only if statistic slots, live or deleted, were found; an unused region
    // stays open to it.
    if (nextFree() > START || !deletedList().empty()) host_.limitAppendsTo(START);
  }
  if (tracing()) {
    Diag() << "StatisticTable::init() - End 0x" << std::hex << nextFree();
    Diag() << statsText(index_.size());
    writeDiagLine("");
  }
}

// A second record of a type already indexed is marked deleted, so it cannot
// come back when the first is removed.
void StatisticTable::admit(uint32_t address, const uint8_t* image) {
  auto record = std::make_unique<StatisticRecord>(address, image);
  if (tracing()) Diag() << *record;
  if (index_.count(record->type) != 0) {
    retire(*record, kStatisticMarkFailed);
    return;
  }
  // Copied first because emplace takes over the record.
  const uint32_t type = record->type;
  index_.emplace(type, std::move(record));
}

// Repeated calls do no harm, so each writing method can simply start with it.
bool StatisticTable::claimRegion() {
  if (host_.usesFrom(START)) {
    DIAG_IF(CRITICAL_ERRORS) << "StatisticTable - region 0x6ffc00 is in use by the rights table";
    return false;
  }
  host_.limitAppendsTo(START);
  return true;
}

// A type that already has a record keeps it; nothing is written.
bool StatisticTable::create(uint32_t type) {
  if (index_.count(type) != 0) return true;
  uint32_t slot = 0;
  if (!claimRegion() || !takeSlot(slot)) return false;
  auto record = std::make_unique<StatisticRecord>(slot, type, 0);
  if (tracing()) Diag() << "StatisticTable::create() - " << *record;
  if (!record->store()) {
    // Without this a failed store would lose the slot.
    giveBack(slot);
    return false;
  }
  index_.emplace(type, std::move(record));
  return true;
}

bool StatisticTable::remove(uint32_t type) {
  auto it = index_.find(type);
  // The checks run left to right: an unknown type claims nothing, and a record whose mark fails
  // stays in the index.
  if (it == index_.end() || !claimRegion() || !retire(*it->second, kStatisticMarkFailed))
    return false;
  if (tracing())
    Diag() << "StatisticTable::remove() - Deleted record 0x" << std::hex << it->second->address();
  index_.erase(it);
  return true;
}

uint16_t StatisticTable::getStatistics(uint32_t type) const {
  auto it = index_.find(type);
  // An unknown type and a counter at zero both give 0.
  return it == index_.end() ? 0 : it->second->count;
}

// Writes the count already held in memory.
bool StatisticTable::storeStatistic(uint32_t type) {
  auto it = index_.find(type);
  return it != index_.end() && claimRegion() && it->second->store();
}

bool StatisticTable::setStatistic(uint32_t type, uint16_t count) {
  auto it = index_.find(type);
  if (it == index_.end() || !claimRegion()) return false;
  const uint16_t previous = it->second->count;
  it->second->count = count;
  if (it->second->store()) return true;
  // Puts the old count back, so getStatistics does not report a value whose store failed.
  it->second->count = previous;
  return false;
}

bool StatisticTable::reset() {
  // A refused claim leaves index and flash as they were.
  if (!claimRegion()) return false;
  index_.clear();
  return eraseUsed();
}
