// "SNMP Debug Menu", opened by the SNMP configuration menu's hidden command
// word: shows the raw bytes of its own copy of the SNMP settings record and
// can put the record back to its defaults.
//
//   1  Clear Persistent Storage: writes the defaults (the write's result is
//      not looked at), shows them, waits for a key
//   2  Display EEPROM SNMP Data: shows the copy, waits for a key
//   0  Exit: after one or more clears tells the main application once
//      (PipeHandler, purpose 83); back to the parent menu
//
// The copy is read when the menu is built and is not read again, so what
// the SNMP configuration menu applies later does not show here; clearing
// here does not change that menu's copy.
//
// Construction waits for the pipe link and reads the record (their
// exceptions pass out). A failed notification passes out of "0".
// Owns its items, record and pipe handler; single-threaded.
#pragma once

#include "lib/id/CorvaneUid.h"
#include "menu/TextMenu.h"
#include "menu/pipe/PipeHandler.h"
#include "menu/snmp/SnmpNvRecord.h"

class SnmpDebugMenu : public TextMenu {
 public:
  // "1" (kClear) and "2" (kDisplay).
  class PerDataMenuItem : public TextMenuItem {
   public:
    static constexpr int kDisplay = 0;
    static constexpr int kClear = 1;

    PerDataMenuItem(SnmpDebugMenu* menu, int mode);
    ~PerDataMenuItem() override;

    void actionPerformed(classlib::ActionEvent* event) override;

   private:
    SnmpDebugMenu* menu_;  // not owned
    int mode_;
  };

  // "0".
  class ExitMenuItem : public TextMenuItem {
   public:
    explicit ExitMenuItem(SnmpDebugMenu* menu);
    ~ExitMenuItem() override;

    void actionPerformed(classlib::ActionEvent* event) override;

   private:
    SnmpDebugMenu* menu_;  // not owned
  };

  // `unitUid` is where the notification goes.
  SnmpDebugMenu(TextMenu* parent, const classlib::String& title,
                const classlib::CorvaneUid& unitUid);
  ~SnmpDebugMenu() override;

  // Byte `index` of the record's image, 0 to 255; 0 outside 0 to 80.
  int getRecordByte(int index) const;
  // The image as twelve lines: the state, the three names as byte lists,
  // each destination's address and mask (the mask least significant byte
  // first).
  void displayData();

 private:
  void clearStorage();
  void exitMenu();
  // "[b] " for each byte of the record from `first` to `last`.
  classlib::String byteList(int first, int last) const;
  // The bytes from `first` to `last` joined by `separator`.
  classlib::String joinedBytes(int first, int last, char separator) const;

  PerDataMenuItem clearItem_;
  PerDataMenuItem displayItem_;
  ExitMenuItem exitItem_;
  bool cleared_ = false;
  PipeHandler pipeHandler_;
  SnmpNvRecord record_;
};
