// Feeds the console menu's readers of files and EEPROM records that others
// write: byte 0 picks the reader, the rest is the file or record. Each
// reader must end in a value or in one of its documented class-library
// exceptions, never read past its input or run away.
//   0  menu settings, "/etc/menu/menu.conf"
//   1  the simulated unit's "unit.conf"
//   2  routing table, "/proc/net/route"
//   3  system information, "/etc/SysInfo.txt"
//   4  password file, "/etc/passwd"
//   5  SNMP settings record in the EEPROM (offset 1360)
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "lib/lang/Exception.h"
#include "menu/FactorySetupMenu.h"
#include "menu/LinuxAccountHandler.h"
#include "menu/MenuSettings.h"
#include "menu/network/RouteTable.h"
#include "menu/snmp/SnmpNvRecord.h"
#include "menu/testsupport/EepromImage.h"
#include "platform/TestUnit.h"
#include "platform/UnitConfig.h"

namespace {

constexpr long kSnmpRecordOffset = 1360;
constexpr size_t kSnmpRecordSize = 81;

void require(bool ok) {
  if (!ok) std::abort();
}

platform::TestUnit& unit() {
  static platform::TestUnit testUnit;
  return testUnit;
}

void writeUnitFile(const std::string& relative, const std::string& text) {
  const std::string path = unit().file(relative);
  ::mkdir(path.substr(0, path.rfind('/')).c_str(), 0755);
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

void readMenuSettings(const std::string& text) {
  writeUnitFile("etc/menu/menu.conf", text);
  const MenuSettings settings;
  require(settings.nvdataPath().size() > 0 && settings.nvdataPath()[0] == '/');
  const classlib::String word = settings.testModeWord();
  require(word.length() > 0);
  (void)settings.snmpReadCommunity();
  (void)settings.snmpDebugWord();
}

void readUnitConfig(const std::string& text) {
  const std::string file = unit().file("fuzz-unit.conf");
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
  const platform::UnitConfig config(file);
  const int servers = config.serverPorts();
  const int stations = config.stationPorts();
  require(servers == 16 || servers == 32 || servers == 42 || servers == 64);
  require(stations == 4 || stations == 8 || stations == 16);
  (void)config.getInt("time_scale", 1);
  (void)config.getDouble("time_scale", 1.0);
}

void readRouteTable(const std::string& text) {
  writeUnitFile("proc/net/route", text);
  try {
    const RouteTable table;
    for (int i = 0; i < table.size(); ++i) (void)table.entryAt(i).toString();
  } catch (classlib::Exception* e) {
    delete e;
  }
}

void readSysInfo(const std::string& text) {
  writeUnitFile("etc/SysInfo.txt", text);
  (void)FactorySetupMenu::readApplicationVersion();
}

void readPasswordFile(const std::string& text) {
  writeUnitFile("etc/passwd", text);
  try {
    const LinuxAccountHandler accounts;
    (void)accounts.containsAccount("admin");
  } catch (classlib::Exception* e) {
    delete e;
  }
}

void readSnmpRecord(const std::string& bytes) {
  std::string record = bytes.substr(0, kSnmpRecordSize);
  record.resize(kSnmpRecordSize, '\0');
  require(menu_testsupport::writeEepromBytes(unit().folder(), kSnmpRecordOffset, record));
  try {
    const SnmpNvRecord nv;
    // A blank record takes the menu settings' names whole; a stored one
    // holds at most 16 characters a name.
    const bool blank = static_cast<uint8_t>(record[0]) == 0xFF;
    require(blank || nv.getReadCommunityName().length() <= 16);
    require(blank || nv.getWriteCommunityName().length() <= 16);
    require(blank || nv.getTrapCommunityName().length() <= 16);
    for (int destination = 0; destination < 4; ++destination)
      require(nv.getTrapAddress(destination).length() <= 15);
  } catch (classlib::Exception* e) {
    delete e;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  unit();
  const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 6) {
    case 0:
      readMenuSettings(rest);
      break;
    case 1:
      readUnitConfig(rest);
      break;
    case 2:
      readRouteTable(rest);
      break;
    case 3:
      readSysInfo(rest);
      break;
    case 4:
      readPasswordFile(rest);
      break;
    default:
      readSnmpRecord(rest);
      break;
  }
  return 0;
}
