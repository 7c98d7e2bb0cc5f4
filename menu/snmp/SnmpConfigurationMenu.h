// "SNMP Configuration Menu": the SNMP state, the three community names and
// the four trap destinations, edited in the menu's own copy of the SNMP
// settings record (SnmpNvRecord). The edits reach the EEPROM only with "0"
// (Exit & Apply Changes), which writes the whole record and then tells the
// main application over the pipe link (PipeHandler, purpose 83) - but only
// when something changed; "x" (Exit without change) reads the record again,
// dropping the edits. Both return to the parent menu.
//
//   1  SNMP state, toggled without a prompt
//   2  read, 3 write, 4 trap community name: at most 16 letters and digits
//      (empty allowed); a name that differs only in letter case changes
//      nothing
//   5..8  trap destination addresses 1 to 4: dotted IPv4, each number
//      0..255 (leading zeros allowed); stored as typed, converted to bytes
//      when the record is written
//   9  Trap Configuration (SnmpTrapConfigurationMenu)
//   0  Exit & Apply Changes, x  Exit without change
//   the debug word (MenuSettings, not listed)  SNMP Debug Menu
//      (SnmpDebugMenu)
//
// trapMask is the pending trap mask, shared with the trap configuration
// menu: set from trap mask 1 when this menu is built, kept across "x";
// "0" gives it to all four destinations when it differs from trap mask 1.
//
// Construction reads the record (an IoException passes out), waits for
// the pipe link (PipeHandler; its failure passes out) and builds the trap
// and debug menus (the debug menu reads the record and waits for a link of
// its own). A failed write of
// the record is not looked at: the notification is still sent. A failed
// notification passes out of the action and ends the session.
//
// Owns its items, both sub-menus, the record and the pipe handler;
// single-threaded.
#pragma once

#include <cstdint>
#include <memory>

#include "lib/id/CorvaneUid.h"
#include "menu/TextMenu.h"
#include "menu/pipe/PipeHandler.h"
#include "menu/snmp/SnmpDebugMenu.h"
#include "menu/snmp/SnmpNvRecord.h"
#include "menu/snmp/SnmpTrapConfigurationMenu.h"

class SnmpConfigurationMenu : public TextMenu {
 public:
  static constexpr int kAddressItems = SnmpNvRecord::kDestinations;
  static constexpr int kMaxNameLength = SnmpNvRecord::kNameLength;

  // The pending trap mask (see above).
  static uint32_t trapMask;

  // Item "1".
  class SnmpState : public TextMenuItem {
   public:
    explicit SnmpState(SnmpConfigurationMenu* menu);
    ~SnmpState() override;

    void actionPerformed(classlib::ActionEvent* event) override;
    void updateLabel();

   private:
    SnmpConfigurationMenu* menu_;  // not owned
    classlib::String labelPrefix_;
  };

  // Items "2" to "4": one community name of the record.
  class CommunityName : public TextMenuItem {
   public:
    using Getter = classlib::String (SnmpNvRecord::*)() const;
    using Setter = void (SnmpNvRecord::*)(const classlib::String&);

    ~CommunityName() override;

    void actionPerformed(classlib::ActionEvent* event) override;
    // The value := the record's name; returns a copy.
    classlib::String getValue();
    // The value and the record's name := `name`; marks the menu modified.
    void setValue(const classlib::String& name);
    void updateLabel();

   protected:
    struct Texts {
      const classlib::String& command;
      const classlib::String& labelPrefix;
      const classlib::String& prompt;
      const classlib::String& invalid;
    };
    CommunityName(SnmpConfigurationMenu* menu, const Texts& texts, Getter get, Setter set);

   private:
    SnmpConfigurationMenu* menu_;  // not owned
    classlib::String labelPrefix_;
    classlib::String prompt_;
    classlib::String invalid_;
    classlib::String value_;
    Getter get_;
    Setter set_;
  };

  class ReadCommunityName : public CommunityName {
   public:
    explicit ReadCommunityName(SnmpConfigurationMenu* menu);
    ~ReadCommunityName() override;
  };

  class WriteCommunityName : public CommunityName {
   public:
    explicit WriteCommunityName(SnmpConfigurationMenu* menu);
    ~WriteCommunityName() override;
  };

  class TrapCommunityName : public CommunityName {
   public:
    explicit TrapCommunityName(SnmpConfigurationMenu* menu);
    ~TrapCommunityName() override;
  };

  // Items "5" to "8": trap destination `index` (0 to 3).
  class TrapAddress : public TextMenuItem {
   public:
    TrapAddress(SnmpConfigurationMenu* menu, int index);
    ~TrapAddress() override;

    void actionPerformed(classlib::ActionEvent* event) override;
    classlib::String getValue();
    void setValue(const classlib::String& address);
    void updateLabel();

   private:
    SnmpConfigurationMenu* menu_;  // not owned
    classlib::String labelPrefix_;
    classlib::String value_;
    int index_;
  };

  // "0" (kApply) and "x" (kDiscard).
  class ExitMenuItem : public TextMenuItem {
   public:
    static constexpr int kDiscard = 0;
    static constexpr int kApply = 1;

    ExitMenuItem(SnmpConfigurationMenu* menu, int mode);
    ~ExitMenuItem() override;

    void actionPerformed(classlib::ActionEvent* event) override;

   private:
    SnmpConfigurationMenu* menu_;  // not owned
    int mode_;
  };

  // `unitUid` is where the notifications go.
  SnmpConfigurationMenu(TextMenu* parent, const classlib::String& title,
                        const classlib::CorvaneUid& unitUid);
  ~SnmpConfigurationMenu() override;

  bool isModified() const { return modified_; }
  void setModified(bool modified) { modified_ = modified; }
  // Every item takes its value from the record again and rebuilds its
  // label.
  void updateLabels();
  // Two line ends, the prompt, then one line (readLine()).
  classlib::String readInput(const classlib::String& prompt);

  static bool isValidCommunityName(const classlib::String& name);
  static bool isValidIpAddress(const classlib::String& address);

  SnmpNvRecord& record() { return record_; }

 private:
  // "Exit & Apply Changes" and "Exit without change".
  void applyChanges();
  void discardChanges();
  // printError(message), then pressAnyKey().
  void refuseInput(const classlib::String& message);

  bool modified_ = false;
  std::unique_ptr<SnmpTrapConfigurationMenu> trapMenu_;
  std::unique_ptr<SubMenuAdapter> trapItem_;
  std::unique_ptr<SnmpDebugMenu> debugMenu_;
  std::unique_ptr<SubMenuAdapter> debugItem_;  // hidden
  ExitMenuItem applyItem_;
  ExitMenuItem discardItem_;
  SnmpNvRecord record_;
  PipeHandler pipeHandler_;
  SnmpState stateItem_;
  ReadCommunityName readCommunityItem_;
  WriteCommunityName writeCommunityItem_;
  TrapCommunityName trapCommunityItem_;
  TrapAddress addressItems_[kAddressItems];
};
