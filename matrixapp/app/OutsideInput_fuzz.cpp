// Feeds matrixapp's readers of bytes that others write, on a simulated
// unit: byte 0 picks the reader, the rest is its input. Each must end in a
// value, never read past its input or run away.
//   0  a peer's answer to a replicated request: byte 1 is the request's
//      command, the rest the answer
//   1  a station update file: byte 1 is the length n of the file name, the
//      next n bytes the name in the upload folder, the rest the file
//   2  the EEPROM from offset 1360 on: the SNMP record and the
//      directory-login block, read as at start
//   3  the flash table area: the bytes stand at the start of the user,
//      cluster node, rights and statistics regions, scanned as at start
//   4  "/etc/SysInfo.txt"
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "matrixapp/base/Uid.h"
#include "matrixapp/db/EepromHandler.h"
#include "matrixapp/db/FlashHandler.h"
#include "matrixapp/db/NodeTable.h"
#include "matrixapp/db/PermissionsTable.h"
#include "matrixapp/db/PersistDB.h"
#include "matrixapp/db/StatisticTable.h"
#include "matrixapp/db/UserTable.h"
#include "matrixapp/login/Authentication.h"
#include "matrixapp/packets/update/UpdateCodes.h"
#include "matrixapp/replication/PeerAnswer.h"
#include "matrixapp/switching/SystemInfoData.h"
#include "matrixapp/update/UpdateFileCheck.h"
#include "platform/TestUnit.h"

namespace {

constexpr long kEepromRecordsStart = 1360;
constexpr long kEepromSize = 2048;
const uint32_t kTableStarts[] = {UserTable::START, NodeTable::START, PermissionsTable::START,
                                 StatisticTable::START};

void require(bool ok) {
  if (!ok) std::abort();
}

platform::TestUnit& unit() {
  static platform::TestUnit testUnit;
  return testUnit;
}

void writeAt(const std::string& relative, long offset, const std::vector<uint8_t>& bytes) {
  const int fd = ::open(unit().file(relative).c_str(), O_WRONLY | O_CREAT, 0644);
  require(fd >= 0);
  const ssize_t put = ::pwrite(fd, bytes.data(), bytes.size(), offset);
  ::close(fd);
  require(put == static_cast<ssize_t>(bytes.size()));
}

void judgePeerAnswer(const std::vector<uint8_t>& rest) {
  if (rest.empty()) return;
  const PeerAnswer::Verdict verdict = PeerAnswer::judge(rest[0], rest.data() + 1, rest.size() - 1);
  require(!verdict.pollAnswered || verdict.delivered);
  require(!verdict.pollResult || verdict.pollAnswered);
}

void checkUpdateFile(const std::vector<uint8_t>& rest) {
  if (rest.empty()) return;
  const size_t nameSize = std::min<size_t>(rest[0], rest.size() - 1);
  std::string name(rest.begin() + 1, rest.begin() + 1 + static_cast<long>(nameSize));
  name = name.substr(0, name.find('\0'));
  const std::vector<uint8_t> file(rest.begin() + 1 + static_cast<long>(nameSize), rest.end());
  std::ofstream(unit().file("home/adminupgrade_user/kivapp"), std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  const int32_t result = UpdateFileCheck().check(("/home/adminupgrade_user/" + name).c_str());
  require(result == SoftwareUpdatePurpose::SUCCESS ||
          result == SoftwareUpdatePurpose::INVALID_PATHNAME ||
          result == SoftwareUpdatePurpose::FAILED_TO_OPEN_FILE ||
          result == SoftwareUpdatePurpose::INVALID_UPDATE_FILE ||
          result == SoftwareUpdatePurpose::UNKNOWN_ERROR);
}

// A control character could end a request line of the directory protocol.
bool hasControlCharacter(const std::string& text) {
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return true;
  }
  return false;
}

// What start-up reads of the records: the debug switches, identity and
// configuration tag, the SNMP state, and the directory-login settings,
// which become the directory client's arguments, one clean argument each.
void readEepromRecords(const std::vector<uint8_t>& rest) {
  std::vector<uint8_t> records(rest.begin(),
                               rest.begin() + std::min<long>(static_cast<long>(rest.size()),
                                                             kEepromSize - kEepromRecordsStart));
  records.resize(static_cast<size_t>(kEepromSize - kEepromRecordsStart), 0xFF);
  writeAt("dev/i2c1a", kEepromRecordsStart, records);
  EepromHandler& eeprom = EepromHandler::instance();
  (void)eeprom.isSnmpEnabled();
  uint8_t debugSwitches[EepromHandler::kDebugBlockSize];
  (void)eeprom.readDebugSwitches(debugSwitches);
  uint8_t configId[EepromHandler::kConfigIdSize];
  (void)eeprom.readConfigId(configId);
  (void)eeprom.readSystemName();
  PersistDB users;  // the settings never reach the tables
  Authentication settings(users);
  (void)settings.initialise();
  for (const std::string& argument : settings.createQueryString("user", "password"))
    require(!hasControlCharacter(argument));
}

void scanFlashTables(const std::vector<uint8_t>& rest) {
  for (uint32_t start : kTableStarts) writeAt("dev/fl", start, rest);
  {
    PersistDB tables;
    tables.setLocalUid(Uid(0, 0, 0, 0, 0, 0x01, 0x20, 0x10));
    require(tables.init());
    std::vector<WideName> names;
    std::vector<uint32_t> priorities;
    std::vector<WideName> passwords;
    (void)tables.getUserList(names, priorities, passwords);
    std::vector<NodeInfo> nodes;
    (void)tables.getNodes(nodes);
  }
  // Back to an erased area for the next input (a record the start wrote
  // lands right behind the scanned ones).
  const std::vector<uint8_t> erased(rest.size() + 4096, 0xFF);
  for (uint32_t start : kTableStarts) writeAt("dev/fl", start, erased);
}

void readSysInfo(const std::vector<uint8_t>& rest) {
  std::ofstream(unit().file("etc/SysInfo.txt"), std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(rest.data()), static_cast<std::streamsize>(rest.size()));
  SystemInfoRecord record;
  SystemInfoData data;
  (void)data.readSystemInformation(record);
}

void setUp() {
  unit();
  EepromHandler::install(new EepromHandler);  // lives as long as the process
  FlashHandler::install(new FlashHandler);    // lives as long as the process
  // Diagnostics go nowhere.
  const int sink = ::open("/dev/null", O_WRONLY);
  if (sink >= 0) {
    ::dup2(sink, STDOUT_FILENO);
    ::close(sink);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (setUp(), true);
  (void)ready;
  if (size == 0) return 0;
  const std::vector<uint8_t> rest(data + 1, data + size);
  switch (data[0] % 5) {
    case 0:
      judgePeerAnswer(rest);
      break;
    case 1:
      checkUpdateFile(rest);
      break;
    case 2:
      readEepromRecords(rest);
      break;
    case 3:
      scanFlashTables(rest);
      break;
    default:
      readSysInfo(rest);
      break;
  }
  return 0;
}
