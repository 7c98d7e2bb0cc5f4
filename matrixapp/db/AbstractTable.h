// The record-table scheme shared by the flash tables: a region of
// fixed-size slots filled from its start, scanned at start-up up to the end
// marker; deleted slots are listed and reused last-in-first-out once the
// region has been filled to its end.
//
// Two rules keep records safe beyond what the scan sees:
// - a scan stopped by a failed read leaves the table unable to append, so
//   no write lands on slots the scan never looked at;
// - a table can be kept from appending into a range another table uses
//   (the statistics region inside the rights region).
//
// Tables hold no lock; PersistDB serialises every table operation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "matrixapp/db/AbstractRecord.h"

// Where a table lives. A slot at address a exists only if
// a + slotSize < limit; limit is the last byte of the region.
struct TableRegion {
  uint32_t start;
  uint32_t limit;
  uint32_t slotSize;
};

// The table's own diagnostic texts (traces under switch 7, the no-space
// error under switch 1).
struct TableTexts {
  const char* endOfTable;
  bool endNamesAddress;  // the end text is followed by the slot address
  const char* readFailure;
  bool tracesDeleted;  // " Deleted " for each deleted slot found
  const char* reclaim;
  const char* noSpace;
};

class AbstractTable {
 public:
  virtual ~AbstractTable() = default;

  const TableRegion& region() const { return region_; }
  uint32_t nextFree() const { return nextFree_; }
  const std::vector<uint32_t>& deletedList() const { return deleted_; }
  // Slots still free behind the last slot in use (deleted slots not counted).
  uint32_t remainingSlots() const;
  // False when the start-up scan or a clear failed: the table then appends
  // nothing until the next start.
  bool scanComplete() const { return scanComplete_; }

  // Whether any slot this table has used, or may hold unseen records in,
  // overlaps [from, ...): bytes at and above `from` are not free for others.
  bool usesFrom(uint32_t from) const { return !scanComplete_ || nextFree_ > from; }
  // Keeps every later append below `ceiling` (a slot must end at or
  // before it). Reclaimed deleted slots are always below it already.
  void limitAppendsTo(uint32_t ceiling) { appendCeiling_ = ceiling; }

  AbstractTable(const AbstractTable&) = delete;
  AbstractTable& operator=(const AbstractTable&) = delete;

 protected:
  AbstractTable(const TableRegion& region, const TableTexts& texts);

  // Called for each live slot image the scan finds, in address order.
  using LiveSlotHandler = std::function<void(uint32_t address, const uint8_t* image)>;

  // The start-up scan: reads the region from its start up to the end
  // marker, lists deleted slots and hands every live image to `onLive`.
  // Lifts any append limit; the neighbour that needs one sets it again.
  void scanRegion(const LiveSlotHandler& onLive);

  // A slot for a new record: the next appended slot while there is room,
  // else the most recently listed deleted slot. False when there is
  // neither, after the no-space error when `reportFull` is set.
  bool takeSlot(uint32_t& address, bool reportFull = true);
  // Only the appended slot, silently: false when there is no room.
  bool takeAppendSlot(uint32_t& address);

  // Hands back a slot taken for a record whose store failed, so no blank
  // slot is left in front of later records (the scan would stop at it).
  void giveBack(uint32_t address);

  // Marks a record deleted in flash and lists its slot. A failed marker
  // write is reported with `failureText`; the slot is then not listed.
  bool retire(AbstractRecord& record, const char* failureText);

  // Erases the used part of the region and resets the slot bookkeeping.
  bool eraseUsed();

  // The first 16-bit id from `from` on (wrapping) that is not in use;
  // 0 and 0xFFFF are never given, as a record whose id is 0xFFFF can read
  // as the end marker. 0 when every id is in use.
  static uint16_t unusedId(uint16_t from, const std::function<bool(uint16_t)>& inUse);

  // "Stats: Valid[n] Deleted[n]" + remainingLabel + "n]" for the traces.
  std::string statsText(size_t valid, const char* remainingLabel = "] Remaining[") const;

  // Whether changing `count` records needs the table cleared first: true
  // when they would not fit behind the last slot in use. Traced as `who`.
  bool clearRequired(const char* who, uint32_t count, size_t valid) const;

  // Number of slots in the region.
  uint32_t slotCount() const;

  // Debug switches of the table traces and their error reports.
  static bool tracing();
  static bool reporting();

 private:
  bool hasAppendRoom() const;
  uint32_t appendLimit() const;
  uint32_t slotsEnd() const { return region_.start + slotCount() * region_.slotSize; }
  void traceEnd(uint32_t address) const;

  TableRegion region_;
  TableTexts texts_;
  uint32_t nextFree_;
  std::vector<uint32_t> deleted_;
  bool scanComplete_ = true;
  uint32_t appendCeiling_ = UINT32_MAX;
};
