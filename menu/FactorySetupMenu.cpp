/*
 * Runs the hidden factory menu, whose items hand their command to the owning menu and, except for
 * the exit item, select it again afterwards. The version command reads one device record, derives
 * the unit type from it and prints the fields, reading the kernel and application versions last.
 * Both scan commands take one path: show the current value, parse a typed line, then let
 * offerToSave() display it, ask through confirm() and call the store step it was given. Rejected
 * input travels as an exception caught in the dialogue, a failed store as false.
 */
#include "menu/FactorySetupMenu.h"

#include <fcntl.h>

#include <vector>

#include "lib/io/ByteArrayInputStream.h"
#include "lib/io/ByteArrayOutputStream.h"
#include "lib/lang/Exception.h"
#include "lib/lang/Thread.h"
#include "menu/EepromAccess.h"
#include "menu/MenuTexts.h"
#include "menu/StartupEeprom.h"
#include "menu/TextBytes.h"
#include "menu/UnitFileText.h"
#include "menu/network/NetworkDevice.h"
#include "menu/network/ZorEnvironment.h"
#include "platform/DeviceRequests.h"
#include "platform/Env.h"

using classlib::String;

// Named, not anonymous: unity builds put several files in one unit.
namespace factory_setup_menu {

constexpr const char* kDeviceInfoDevice = "/dev/di";
constexpr const char* kDevice = "eth0";
constexpr const char* kEthAddrName = "ethaddr";
constexpr int kGroupAddressBit = 0x01;  // of the first byte
constexpr int kUidBytes = 8;
constexpr const char* kReadUidBusy = "FactorySetupMenu::readUid() eeprom busy waiting 100ms...";
constexpr const char* kWriteUidBusy = "FactorySetupMenu::writeUid() eeprom busy waiting 100ms...";
constexpr const char* kSysInfoFile = "/etc/SysInfo.txt";
// The order here is the order of the parts in the printed version.
const char* const kVersionKeys[] = {"APPLICATION_MAJOR_VERSION", "APPLICATION_MINOR_VERSION",
                                    "APPLICATION_DEVELOPMENT_VERSION",
                                    "APPLICATION_BUILD_RELEASE_VERSION"};

std::string trimmed(const std::string& text) { return textBytes(String(text.c_str()).trim()); }

// The pieces between `delimiters`; empty pieces vanish.
std::vector<std::string> tokens(const std::string& text, const char* delimiters) {
  // Skipping whole runs of delimiters keeps empty pieces out: "\nA\n\nB" split at "\n" gives "A"
  // and "B". Text that is empty or all delimiters gives no pieces at all.
  std::vector<std::string> pieces;
  size_t at = text.find_first_not_of(delimiters);
  while (at != std::string::npos) {
    const size_t end = text.find_first_of(delimiters, at);
    pieces.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    at = end == std::string::npos ? end : text.find_first_not_of(delimiters, end);
  }
  return pieces;
}

bool isOneDataLinkUnit(const String& type) {
  return type.equals(&MenuTexts::unitType4x42) || type.equals(&MenuTexts::unitType4x16);
}

}  // namespace factory_setup_menu

namespace fsm = factory_setup_menu;

FactorySetupMenu::VersionItem::VersionItem(FactorySetupMenu* owner)
    : TextMenuItem(MenuTexts::versionLabel, MenuTexts::versionCommand), owner_(owner) {}

FactorySetupMenu::VersionItem::~VersionItem() = default;

void FactorySetupMenu::VersionItem::actionPerformed(classlib::ActionEvent*) {
  owner_->displayVersionInfo();
  owner_->select();
}

FactorySetupMenu::MacAddressItem::MacAddressItem(FactorySetupMenu* owner)
    : TextMenuItem(String(), MenuTexts::scanMacCommand), owner_(owner) {}

FactorySetupMenu::MacAddressItem::~MacAddressItem() = default;

void FactorySetupMenu::MacAddressItem::actionPerformed(classlib::ActionEvent*) {
  owner_->scanMacAddress();
  owner_->select();
}

FactorySetupMenu::UidItem::UidItem(FactorySetupMenu* owner)
    : TextMenuItem(String(), MenuTexts::scanUidCommand), owner_(owner) {}

FactorySetupMenu::UidItem::~UidItem() = default;

void FactorySetupMenu::UidItem::actionPerformed(classlib::ActionEvent*) {
  owner_->scanUid();
  owner_->select();
}

FactorySetupMenu::ExitMenuItem::ExitMenuItem(FactorySetupMenu* owner)
    : TextMenuItem(MenuTexts::exitLabel, MenuTexts::exitCommand), owner_(owner) {}

FactorySetupMenu::ExitMenuItem::~ExitMenuItem() = default;

void FactorySetupMenu::ExitMenuItem::actionPerformed(classlib::ActionEvent*) {
  owner_->returnToParentMenu();
}

FactorySetupMenu::FactorySetupMenu(TextMenu* parent, const String&)
    : TextMenu(parent, String(), MenuTexts::testModeSubtitle),
      versionItem_(this),
      macItem_(this),
      uidItem_(this),
      exitItem_(this) {
  // The menu is given pointers to its own members, so the items live as long as it does. The two
  // scan items are added although hidden, which keeps their command words working.
  add(&versionItem_);
  macItem_.setVisible(false);
  add(&macItem_);
  uidItem_.setVisible(false);
  add(&uidItem_);
  add(&exitItem_);
}

FactorySetupMenu::~FactorySetupMenu() = default;

void FactorySetupMenu::displayVersionInfo() {
  // Read before anything is printed, so a device that gives no record leaves no partial screen.
  const DeviceInfo info = readDeviceInfo();
  const String type = getUnitType(info);
  printNewLine();
  printNewLine();
  printField(MenuTexts::typeField, type);
  printNewLine();
  printLine(MenuTexts::hardwareRevisions);
  printField(MenuTexts::mainBoardField, boardLetter(info.boardRevisions()));
  // Bits 0 to 5 hold the main board's revision, bits 16 to 21 the extension board's. 0x00020001
  // prints "A" for the main board and "B" for the extension; zero in the upper field drops the
  // extension line.
  if (const uint32_t extension = (info.boardRevisions() >> 16) & 63)
    printField(MenuTexts::extensionBoardField, boardLetter(extension));
  printNewLine();
  printLine(MenuTexts::fpgaRevisions);
  printField(MenuTexts::syncMuxField, formatFpgaVersion(info.syncMuxVersion()));
  // For these two unit types the data mux word is shown under the data link label, and the
  // record's separate data link word is not shown.
  if (fsm::isOneDataLinkUnit(type)) {
    printField(MenuTexts::dataLinkField, formatFpgaVersion(info.dataMuxVersion()));
  } else {
    printField(MenuTexts::dataMuxField, formatFpgaVersion(info.dataMuxVersion()));
    printField(MenuTexts::dataLinkField, formatFpgaVersion(info.dataLinkVersion()));
  }
  printNewLine();
  printField(MenuTexts::kernelReleaseField, readKernelRelease());
  printNewLine();
  printField(MenuTexts::applicationVersionField, readApplicationVersion());
  printNewLine();
}

// The store step runs only after a confirmed answer and has to report failure by returning false.
// An exception from it would land in the calling dialogue's catch block and be shown as an invalid
// entry, which is why storeMacAddress() and writeUid() turn theirs into false.
template <typename Store>
void FactorySetupMenu::offerToSave(const String& scannedPrompt, const String& shown,
                                   const Outcome& outcome, Store store) {
  printNewLine();
  print(scannedPrompt);
  printLine(shown);
  printNewLine();
  print(MenuTexts::correctPrompt);
  if (!confirm()) {
    printNewLine();
    printLine(outcome.notSaved);
    return;
  }
  printNewLine();
  if (store()) {
    printLine(outcome.saved);
    printNewLine();
    printLine(MenuTexts::rebootForChange);
  } else {
    printLine(outcome.saveError);
  }
}

void FactorySetupMenu::scanMacAddress() {
  printNewLine();
  print(MenuTexts::currentMacPrompt);
  // Outside the try block, so a failure to read the current address leaves the whole dialogue
  // instead of being reported as a bad scan.
  printLine(NetworkDevice::getHardwareAddress(fsm::kDevice).toString());
  try {
    printNewLine();
    print(MenuTexts::scanMacPrompt);
    const MacAddress address = parseScannedMac(readLine());
    offerToSave(MenuTexts::scannedMacPrompt, address.toString(),
                {MenuTexts::macSaved, MenuTexts::macNotSaved, MenuTexts::macSaveError},
                [&] { return storeMacAddress(address); });
  } catch (classlib::Exception* e) {
    // Exceptions are thrown as pointers here, so the handler that ends one also has to delete it.
    delete e;
    printNewLine();
    printLine(MenuTexts::macInvalid);
  }
}

void FactorySetupMenu::scanUid() {
  printNewLine();
  print(MenuTexts::currentUidPrompt);
  // A try block of its own: an unreadable stored identifier must not keep a new one from being
  // scanned and written.
  try {
    printLine(readUid());
  } catch (classlib::Exception* e) {
    delete e;
    printLine(MenuTexts::invalid);
  }
  try {
    printNewLine();
    print(MenuTexts::scanUidPrompt);
    const classlib::CorvaneUid identifier = parseScannedUid(readLine());
    offerToSave(MenuTexts::scannedUidPrompt, identifier.toString(),
                {MenuTexts::uidSaved, MenuTexts::uidNotSaved, MenuTexts::uidSaveError},
                [&] { return writeUid(identifier); });
  } catch (classlib::Exception* e) {
    delete e;
    printNewLine();
    printLine(MenuTexts::uidInvalid);
  }
}

classlib::CorvaneUid FactorySetupMenu::parseScannedUid(const String& text) {
  // Checked first, so that every substring below stays within the text. The characters themselves
  // are left to CorvaneUid::parse().
  if (text.length() != kScannedUidLength) throw new classlib::IllegalArgumentException(String());
  String notation;
  for (int pair = 0; pair < kScannedUidLength / 2; ++pair) {
    // A colon goes before pairs 1, 2, 3, 6 and 7, which leaves pairs 3 to 5 together:
    // "0011223344556677" becomes "00:11:22:334455:66:77".
    if (pair == 1 || pair == 2 || pair == 3 || pair == 6 || pair == 7) notation = notation + ':';
    notation = notation + text.substring(2 * pair, 2 * pair + 2);
  }
  return classlib::CorvaneUid::parse(notation);
}

String FactorySetupMenu::readUid() {
  EepromAccess eeprom(O_RDONLY, fsm::kReadUidBusy);
  if (!eeprom.isOpen() || !eeprom.seek(kUnitUidOffset)) throw new classlib::IoException(String());
  uint8_t bytes[fsm::kUidBytes];
  const int count = eeprom.read(bytes, fsm::kUidBytes);
  // Only the bytes really read are offered to the parser. A failed read (-1) becomes an empty
  // stream and a short one a shorter stream, so uninitialised bytes of the array are never taken
  // for an identifier.
  classlib::ByteArrayInputStream stored(bytes, count < 0 ? 0 : count);
  classlib::CorvaneUid identifier;
  identifier.readFrom(stored);
  return identifier.toString();
}

bool FactorySetupMenu::writeUid(const classlib::CorvaneUid& identifier) {
  try {
    EepromAccess eeprom(O_WRONLY, fsm::kWriteUidBusy);
    if (!eeprom.isOpen() || !eeprom.seek(kUnitUidOffset)) return false;
    uint8_t bytes[fsm::kUidBytes];
    classlib::ByteArrayOutputStream out(bytes, fsm::kUidBytes);
    identifier.writeTo(out);
    out.flush();
    // The identifier is laid out in memory first and has to come to exactly eight bytes; otherwise
    // the device is not written at all.
    return out.size() == fsm::kUidBytes && eeprom.write(bytes, fsm::kUidBytes);
  } catch (classlib::Exception* e) {
    delete e;
    return false;
  }
}

bool FactorySetupMenu::confirm() {
  // There is no default answer and no limit on the tries: anything unrecognised, an empty line
  // included, asks again.
  for (;;) {
    const String answer = readLine();
    if (answer.equalsIgnoreCase(MenuTexts::y) || answer.equalsIgnoreCase(MenuTexts::yes))
      return true;
    if (answer.equalsIgnoreCase(MenuTexts::n) || answer.equalsIgnoreCase(MenuTexts::no))
      return false;
    printNewLine();
    print(MenuTexts::invalidResponsePrompt);
  }
}

MacAddress FactorySetupMenu::parseScannedMac(const String& text) {
  if (text.length() != kScannedMacLength) throw new classlib::IllegalArgumentException(String());
  // MacAddress takes the colon form, so "001122aabbcc" is first spelled "00:11:22:aa:bb:cc".
  String colonNotation;
  for (int at = 0; at < kScannedMacLength; at += 2) {
    if (at > 0) colonNotation = colonNotation + ':';
    colonNotation = colonNotation + text.substring(at, at + 2);
  }
  const MacAddress scanned(colonNotation);
  // The interface takes neither no address nor a group (multicast or
  // broadcast) one: the unit would not come up on the network.
  bool allZero = true;
  for (int i = 0; i < MacAddress::kSize; ++i) allZero = allZero && scanned.byteAt(i) == 0;
  // A first byte of 0x01 or 0xFF has the lowest bit set and is refused, which covers broadcast
  // too; 0x02 has it clear and passes.
  if (allZero || (scanned.byteAt(0) & fsm::kGroupAddressBit) != 0)
    throw new classlib::IllegalArgumentException(String());
  // Stored as the boot loader reads it, whatever form the digits were typed in.
  return MacAddress(canonicalMac(scanned));
}

String FactorySetupMenu::canonicalMac(const MacAddress& address) {
  static const char kDigits[] = "0123456789ABCDEF";
  String text;
  for (int i = 0; i < MacAddress::kSize; ++i) {
    if (i > 0) text = text + ':';
    // Upper half first, then lower, so each byte keeps two digits: 0x0A gives "0A".
    text = text + kDigits[address.byteAt(i) >> 4] + kDigits[address.byteAt(i) & 0x0F];
  }
  return text;
}

bool FactorySetupMenu::storeMacAddress(const MacAddress& address) {
  try {
    // put() reports trouble by throwing; the catch below turns that into the false that
    // offerToSave() shows as a save error.
    ZorEnvironment::put(fsm::kEthAddrName, address.toString());
    return true;
  } catch (classlib::Exception* e) {
    delete e;
    return false;
  }
}

void FactorySetupMenu::printField(const String& label, const String& value) {
  printLine(label + value + MenuTexts::labelEnd);
}

String FactorySetupMenu::getUnitType(const DeviceInfo& info) {
  const uint32_t servers = info.serverPorts();
  const uint32_t stations = info.stationPorts();
  // Both counts have to match one known pair; 32 servers with 4 stations, for instance, is
  // unknown. The type names put the stations first, as in 8x32.
  if (servers == 32 && stations == 8) return MenuTexts::unitType8x32;
  if (servers == 64 && stations == 16) return MenuTexts::unitType16x64;
  if (servers == 42 && stations == 4) return MenuTexts::unitType4x42;
  if (servers == 16 && stations == 4) return MenuTexts::unitType4x16;
  return MenuTexts::unknown;
}

String FactorySetupMenu::boardLetter(uint32_t revision) {
  // The mask lets callers pass the whole revisions word, since higher bits drop out. Revision 3
  // gives 3 + 64 = 67, "C"; values above 26 go past "Z" into other characters.
  return String() + static_cast<char>((revision & 63) + 64);
}

String FactorySetupMenu::formatFpgaVersion(uint32_t word) {
  String text;
  for (int shift = 12; shift >= 0; shift -= 4) {
    text = text + static_cast<int>((word >> shift) & 15);
    if (shift > 0) text = text + '.';
  }
  return text;
}

std::string FactorySetupMenu::stripLeadingZeros(const std::string& text) {
  const size_t zeros = text.find_first_not_of('0');
  // Text made of zeros alone keeps one of them, while empty text stays empty.
  if (zeros == std::string::npos) return text.empty() ? text : "0";
  return text.substr(zeros);
}

FactorySetupMenu::DeviceInfo FactorySetupMenu::readDeviceInfo() {
  DeviceInfo info;
  for (int attempt = 0; attempt < kDeviceInfoTries; ++attempt) {
    if (readDeviceInfoOnce(info)) return info;
    // With 100 tries and 10 ms after each failure, a device that never answers holds the menu for
    // at least a second before the exception.
    classlib::Thread::sleep(kDeviceInfoRetryMs);
  }
  throw new classlib::IoException(String());
}

bool FactorySetupMenu::readDeviceInfoOnce(DeviceInfo& info) {
  platform::Env& env = platform::env();
  const int fd = env.open(fsm::kDeviceInfoDevice, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // The record arrives through the request and not through read(), so a write-only descriptor is
  // enough. The array has all eight words because the driver's record is 32 bytes, although only
  // six are used.
  const int result = env.ioctl(fd, platform::req::kDiGetDeviceInfo, info.words);
  // Closed before the result is looked at, so failed tries do not pile up open descriptors.
  env.close(fd);
  return result >= 0;
}

String FactorySetupMenu::readKernelRelease() {
  const std::string release = platform::env().kernelRelease();
  if (release.empty()) throw new classlib::IoException("VersionInfoMenu::displayVersionInfo");
  return release.c_str();
}

String FactorySetupMenu::readApplicationVersion() {
  std::map<std::string, std::string> values;
  if (!readSysInfo(values)) return MenuTexts::unknown;
  std::string version;
  for (const char* key : fsm::kVersionKeys) {
    const auto it = values.find(key);
    if (it == values.end()) return MenuTexts::unknown;
    version += (version.empty() ? "" : ".") + it->second;
  }
  return version.c_str();
}

bool FactorySetupMenu::readSysInfo(std::map<std::string, std::string>& values) {
  std::string text;
  if (!readUnitFileText(fsm::kSysInfoFile, text)) return false;
  for (const auto& line : fsm::tokens(text, "\n\r")) {
    // Indexing the first character is valid because tokens() returns no empty pieces. Lines
    // starting with a colon are skipped.
    if (line[0] == ':') continue;
    const auto pieces = fsm::tokens(line, "=");
    // Exactly one key and one value are accepted: "KEY=" yields one piece and "A=B=C" three, so
    // both are ignored. "KEY = 02" is stored as "2" under "KEY", and a repeated key keeps its last
    // value.
    if (pieces.size() == 2)
      values[fsm::trimmed(pieces[0])] = stripLeadingZeros(fsm::trimmed(pieces[1]));
  }
  return true;
}
