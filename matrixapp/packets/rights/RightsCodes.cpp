/*
 * Holds what the rights packets share: the names of rights, hotkeys and purposes for printing, and
 * the reading and writing of three kinds of repeated entry. Each reader asks wholeEntries() how
 * many entries it may take, so a count from a packet cannot lead it past the received bytes. The
 * writers check no space: the caller has to give a buffer large enough for the whole list.
 */
#include "matrixapp/packets/rights/RightsCodes.h"

#include <algorithm>

#include "matrixapp/packets/CodeNames.h"

namespace rights_codes {
namespace {

const code_names::NamedCode kRights[] = {
    {0, "NONE"}, {1, "VIEW"}, {2, "NORMAL"}, {3, "POWER"}, {4, "PREEMTIVE "}};

const code_names::NamedCode kHotkeys[] = {
    {0, "[None]"},      {1, "[Ctrl-f1]"},   {2, "[Ctrl-f2]"},  {3, "[Ctrl-f3]"}, {4, "[Ctrl-f4]"},
    {5, "[Ctrl-f5]"},   {6, "[Ctrl-f6]"},   {7, "[Ctrl-f7]"},  {8, "[Ctrl-f8]"}, {9, "[Ctrl-f9]"},
    {10, "[Ctrl-f10]"}, {11, "[Ctrl-f11]"}, {12, "[Ctrl-f12]"}};

const code_names::NamedCode kUserDataPurposes[] = {
    {0, "CLEAR RIGHTS"},  {1, "GET RIGHTS"},  {2, "GOT RIGHTS"},  {3, "ERROR USER RIGHTS"},
    {4, "CLEAR_HOTKEYS"}, {5, "GET_HOTKEYS"}, {6, "GOT_HOTKEYS"}, {7, "ERROR_HOTKEYS"}};

constexpr size_t kUidSize = 8;

// How many whole entries of `entrySize` fit in the received bytes from `at`.
size_t wholeEntries(size_t size, size_t at, size_t entrySize, size_t count) {
  // size - at is unsigned and would wrap to a huge number of entries if the packet ended before
  // `at`.
  if (size <= at) return 0;
  // With 100 bytes, entries of 10 from 52 and a count of 6, (100 - 52) / 10 = 4 entries are read.
  return std::min(count, (size - at) / entrySize);
}

}  // namespace
}  // namespace rights_codes

const char* accessRightName(uint32_t right) {
  return code_names::nameOf(rights_codes::kRights, static_cast<int32_t>(right));
}

const char* hotkeyName(uint32_t code) {
  return code_names::nameOf(rights_codes::kHotkeys, static_cast<int32_t>(code));
}

const char* UserDataPurpose::name(int32_t purpose) {
  return code_names::nameOf(rights_codes::kUserDataPurposes, purpose);
}

RightsEntries::Map RightsEntries::fromLists(const std::vector<Uid>& servers,
                                            const std::vector<uint32_t>& rights) {
  Map map;
  // Ends with the shorter list, so a server without a right gets no entry; of a server named twice
  // the later right stays.
  for (size_t i = 0; i < servers.size() && i < rights.size(); ++i) map[servers[i]] = rights[i];
  return map;
}

RightsEntries::Map RightsEntries::read(const uint8_t* bytes, size_t size, size_t at, size_t count) {
  Map map;
  const size_t whole = rights_codes::wholeEntries(size, at, kEntrySize, count);
  for (size_t i = 0; i < whole; ++i) {
    const uint8_t* entry = bytes + at + kEntrySize * i;
    // Byte 9 of the entry is skipped. A Uid sent twice keeps its later right, so the map can hold
    // fewer entries than the count.
    map[Uid(entry, rights_codes::kUidSize)] = entry[8];
  }
  return map;
}

void RightsEntries::write(const Map& rights, uint8_t* out) {
  for (const auto& [server, right] : rights) {
    server.toBytes(out);
    out[8] = static_cast<uint8_t>(right);
    out[9] = 0;
    out += kEntrySize;
  }
}

void RightsEntries::print(std::ostream& out, const Map& rights) {
  size_t position = 1;
  for (const auto& [server, right] : rights)
    out << " [R" << std::dec << position++ << "]ServerUid" << server << "Access["
        << accessRightName(right) << "]\n";
}

void ServerEntries::read(const uint8_t* bytes, size_t size, size_t at, size_t count) {
  const size_t whole = rights_codes::wholeEntries(size, at, kEntrySize, count);
  for (size_t i = 0; i < whole; ++i) {
    const uint8_t* entry = bytes + at + kEntrySize * i;
    // Both lists grow together, which keeps name and Uid at one index. Nothing is cleared first,
    // so reading into a filled object appends.
    names.emplace_back(entry);
    uids.emplace_back(entry + WideName::kWireSize, rights_codes::kUidSize);
  }
}

void ServerEntries::write(uint8_t* out) const {
  // uids sets the number of entries; 3 Uids with 2 names give a third entry with a default
  // WideName, so the layout holds.
  for (size_t i = 0; i < uids.size(); ++i, out += kEntrySize) {
    (i < names.size() ? names[i] : WideName()).toBytes(out);
    uids[i].toBytes(out + WideName::kWireSize);
  }
}

std::vector<Uid> UidEntries::read(const uint8_t* bytes, size_t size, size_t at, size_t count) {
  std::vector<Uid> uids;
  const size_t whole = rights_codes::wholeEntries(size, at, rights_codes::kUidSize, count);
  // Order and repeats are kept as received, unlike in the rights map.
  for (size_t i = 0; i < whole; ++i)
    uids.emplace_back(bytes + at + rights_codes::kUidSize * i, rights_codes::kUidSize);
  return uids;
}

void UidEntries::write(const std::vector<Uid>& uids, uint8_t* out) {
  for (const Uid& uid : uids) {
    uid.toBytes(out);
    out += rights_codes::kUidSize;
  }
}

void UidEntries::print(std::ostream& out, const std::vector<Uid>& uids) {
  for (size_t i = 0; i < uids.size(); ++i)
    out << " Device[" << std::dec << i + 1 << "] UID " << uids[i] << "\n";
}
