// The hidden "Test Mode Menu", opened from the main menu by the test-mode
// word: "1" shows the detailed version screen of the unit (type from the
// port counts of "/dev/di", board letters, FPGA firmware parts, kernel
// release, application version from "/etc/SysInfo.txt"), "0" leads back to
// the parent menu; the hidden "scanMAC" takes a new hardware address as 12
// hexadecimal digits, shows it, and after a YES stores it as the boot
// environment's "ethaddr" for the next start (eth0 itself is unchanged);
// the hidden "scanUID" takes a unit identifier as 16 characters the same
// way and writes it to the EEPROM's unit identifier field. The menu has no title of
// its own and keeps no state between commands. Used on the menu program's user-interface thread
// only.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "lib/id/CorvaneUid.h"
#include "menu/TextMenu.h"
#include "menu/network/MacAddress.h"

class FactorySetupMenu : public TextMenu {
 public:
  // The first six native-order words of the device-information driver's
  // 32-byte record.
  struct DeviceInfo {
    uint32_t words[8] = {};
    uint32_t serverPorts() const { return words[0]; }
    uint32_t stationPorts() const { return words[1]; }
    uint32_t boardRevisions() const { return words[2]; }
    uint32_t syncMuxVersion() const { return words[3]; }
    uint32_t dataMuxVersion() const { return words[4]; }
    uint32_t dataLinkVersion() const { return words[5]; }
  };

  class VersionItem : public TextMenuItem {
   public:
    explicit VersionItem(FactorySetupMenu* owner);
    ~VersionItem() override;
    void actionPerformed(classlib::ActionEvent* event) override;

   private:
    FactorySetupMenu* owner_;  // not owned
  };

  class MacAddressItem : public TextMenuItem {
   public:
    explicit MacAddressItem(FactorySetupMenu* owner);
    ~MacAddressItem() override;
    void actionPerformed(classlib::ActionEvent* event) override;

   private:
    FactorySetupMenu* owner_;  // not owned
  };

  class UidItem : public TextMenuItem {
   public:
    explicit UidItem(FactorySetupMenu* owner);
    ~UidItem() override;
    void actionPerformed(classlib::ActionEvent* event) override;

   private:
    FactorySetupMenu* owner_;  // not owned
  };

  class ExitMenuItem : public TextMenuItem {
   public:
    explicit ExitMenuItem(FactorySetupMenu* owner);
    ~ExitMenuItem() override;
    void actionPerformed(classlib::ActionEvent* event) override;

   private:
    FactorySetupMenu* owner_;  // not owned
  };

  // `title` is not shown: the menu has none.
  FactorySetupMenu(TextMenu* parent, const classlib::String& title);
  ~FactorySetupMenu() override;

  // The version screen. Throws IoException (empty message) when "/dev/di"
  // gives no record in 100 tries, IoException
  // "VersionInfoMenu::displayVersionInfo" when the kernel release cannot be
  // told (after the lines already printed).
  void displayVersionInfo();

  // The MAC address dialogue. Throws what reading eth0's address throws.
  void scanMacAddress();
  // Reads answers until one is y, yes, n or no (any case).
  bool confirm();
  // 12 hexadecimal digits, in the canonical form "00:11:22:AA:BB:CC";
  // IllegalArgumentException for any other text and for the all-zero and
  // group addresses.
  static MacAddress parseScannedMac(const classlib::String& text);
  static classlib::String canonicalMac(const MacAddress& address);
  // Stores "ethaddr"; false when the boot environment could not be written.
  static bool storeMacAddress(const MacAddress& address);

  // The unit identifier dialogue; an unreadable current one shows "Invalid".
  void scanUid();
  // 16 characters laid onto "XX:XX:XX:XXXXXX:XX:XX"; IllegalArgumentException
  // for another length, CorvaneUid::parse's errors otherwise.
  static classlib::CorvaneUid parseScannedUid(const classlib::String& text);
  // The text form of the EEPROM's identifier; IoException when unreadable.
  static classlib::String readUid();
  // False when the EEPROM could not be written.
  static bool writeUid(const classlib::CorvaneUid& identifier);

  static classlib::String getUnitType(const DeviceInfo& info);
  // The letter of a 6-bit board revision: 1 is "A"; 0 gives "@".
  static classlib::String boardLetter(uint32_t revision);
  // The four 4-bit parts of the low 16 bits, "1.2.3.4".
  static classlib::String formatFpgaVersion(uint32_t word);
  // "007" gives "7", "00" gives "0".
  static std::string stripLeadingZeros(const std::string& text);
  // The four application version values joined by "."; "Unknown" when the
  // file or one of them is missing.
  static classlib::String readApplicationVersion();

 private:
  static constexpr int kDeviceInfoTries = 100;
  static constexpr int kDeviceInfoRetryMs = 10;

  static DeviceInfo readDeviceInfo();
  static bool readDeviceInfoOnce(DeviceInfo& info);
  static classlib::String readKernelRelease();
  // KEY=VALUE lines of the file; false when it cannot be read.
  static bool readSysInfo(std::map<std::string, std::string>& values);
  void printField(const classlib::String& label, const classlib::String& value);

  static constexpr int kScannedMacLength = 12;
  static constexpr int kScannedUidLength = 16;

  // The texts that end one scan dialogue.
  struct Outcome {
    const classlib::String& saved;
    const classlib::String& notSaved;
    const classlib::String& saveError;
  };
  // Shows the scanned value, asks, and stores it after a YES.
  template <typename Store>
  void offerToSave(const classlib::String& scannedPrompt, const classlib::String& shown,
                   const Outcome& outcome, Store store);

  VersionItem versionItem_;
  MacAddressItem macItem_;
  UidItem uidItem_;
  ExitMenuItem exitItem_;
};
