// "SNMP Trap Configuration Menu": which events the SNMP agent reports, as
// one working mask with the bits of the SNMP settings record's trap masks.
// It writes nothing itself: "0" hands the mask to the SNMP configuration
// menu (SnmpConfigurationMenu::trapMask), whose own apply stores it into
// all four trap masks of the record.
//
//   1..9  toggle one trap (the item order is not the bit order: see
//         kTrapBits)
//   10    Enable All Traps: every bit but 0x200 (which has no item)
//   11    Disable All Traps: no bit
//   0     Exit & Apply Changes: trapMask := the working mask
//   x     Exit without change: the working mask := trapMask
//
// Each visit starts from the pending mask; bits without an item survive
// the toggles. Owns its items; single-threaded.
#pragma once

#include <cstdint>

#include "menu/TextMenu.h"

class SnmpTrapConfigurationMenu : public TextMenu {
 public:
  static constexpr int kTraps = 9;
  static constexpr uint32_t kAllTraps = 0xFFFFFDFF;
  // The bit of trap number 1 to 9 (items "1" to "9").
  static constexpr uint32_t kTrapBits[kTraps] = {0x001, 0x020, 0x040, 0x008, 0x010,
                                                 0x080, 0x100, 0x002, 0x004};

  // Items "1" to "9".
  class TrapState : public TextMenuItem {
   public:
    TrapState(SnmpTrapConfigurationMenu* menu, int trapNumber);
    ~TrapState() override;

    void actionPerformed(classlib::ActionEvent* event) override;
    // The trap's bit in the working mask (a trap number outside 1 to 9
    // has none). The item itself can always be chosen.
    bool isEnabled() const override;
    // Sets or clears only the trap's bit.
    void setState(bool enabled);
    void updateLabel();

   private:
    uint32_t bit() const;

    SnmpTrapConfigurationMenu* menu_;  // not owned
    classlib::String labelPrefix_;
    int trapNumber_;
  };

  // "10" (kEnableAll) and "11" (kDisableAll).
  class AllTrapState : public TextMenuItem {
   public:
    static constexpr int kDisableAll = 0;
    static constexpr int kEnableAll = 1;

    AllTrapState(SnmpTrapConfigurationMenu* menu, int mode);
    ~AllTrapState() override;

    void actionPerformed(classlib::ActionEvent* event) override;

   private:
    SnmpTrapConfigurationMenu* menu_;  // not owned
    int mode_;
  };

  // "0" (kApply) and "x" (kDiscard).
  class ExitMenuItem : public TextMenuItem {
   public:
    static constexpr int kDiscard = 0;
    static constexpr int kApply = 1;

    ExitMenuItem(SnmpTrapConfigurationMenu* menu, int mode);
    ~ExitMenuItem() override;

    void actionPerformed(classlib::ActionEvent* event) override;

   private:
    SnmpTrapConfigurationMenu* menu_;  // not owned
    int mode_;
  };

  // Starts from SnmpConfigurationMenu::trapMask.
  SnmpTrapConfigurationMenu(TextMenu* parent, const classlib::String& title);
  ~SnmpTrapConfigurationMenu() override;

  uint32_t getMask() const { return mask_; }
  void setMask(uint32_t mask) { mask_ = mask; }
  // Every trap item rebuilds its label from the working mask.
  void updateLabels();

 private:
  AllTrapState enableAllItem_;
  AllTrapState disableAllItem_;
  ExitMenuItem applyItem_;
  ExitMenuItem discardItem_;
  uint32_t mask_;
  TrapState trapItems_[kTraps];
};
