// The top of the menu tree. Its constructor builds every other menu once,
// each with this menu as parent and this menu's title, in a fixed order:
//   1 network configuration, 2 system management, 3 password (left out
//   when reading the account file is refused), the hidden test-mode word,
//   4 SNMP configuration, the hidden "x" revision display, 0 exit.
// (The steps of the menus not built yet are left out.) The exit commands of
// the sub-menus come back here; "0" ends the navigation of a top menu.
//
// Owns its sub-menus and their items; destroyed after run() returns.
#pragma once

#include <memory>

#include "lib/id/CorvaneUid.h"
#include "menu/FactorySetupMenu.h"
#include "menu/PasswordMenu.h"
#include "menu/RevsDisplayMenu.h"
#include "menu/SystemManagementMenu.h"
#include "menu/TextMenu.h"
#include "menu/network/NetworkConfigurationMenu.h"
#include "menu/snmp/SnmpConfigurationMenu.h"

class MainMenu : public TextMenu {
 public:
  // "0": exit().
  class ExitMenuItem : public TextMenuItem {
   public:
    ExitMenuItem();
    ~ExitMenuItem() override;

    void setMenu(MainMenu* menu) { menu_ = menu; }
    void actionPerformed(classlib::ActionEvent* event) override;

   private:
    MainMenu* menu_ = nullptr;  // not owned
  };

  // `topMenu`: the program's own top menu, which "0" leaves. `unitUid`:
  // the unit's identifier, where the SNMP menu's notifications go.
  MainMenu(const classlib::String& title, bool topMenu, const classlib::CorvaneUid& unitUid);
  ~MainMenu() override;

  // Sets the streams of this menu and of the network and system management
  // menus.
  void setStreams(classlib::InputStream* input, classlib::PrintStream* output) override;
  // Shows the menu; at the top, returns when the administrator leaves it.
  void run();
  // Shows no menu at the top (the navigation ends), else this menu again.
  void exit();

 private:
  // Item "3", unless reading the account file is refused (SecurityException).
  void addPasswordMenu(const classlib::String& title);
  std::unique_ptr<SubMenuAdapter> createSubMenuAdapter(TextMenu* subMenu,
                                                       const classlib::String& label,
                                                       const classlib::String& command);

  ExitMenuItem exitItem_;
  std::unique_ptr<NetworkConfigurationMenu> networkMenu_;
  std::unique_ptr<SubMenuAdapter> networkItem_;
  std::unique_ptr<SystemManagementMenu> systemMenu_;
  std::unique_ptr<SubMenuAdapter> systemItem_;
  std::unique_ptr<PasswordMenu> passwordMenu_;  // none when it could not be built
  std::unique_ptr<SubMenuAdapter> passwordItem_;
  std::unique_ptr<FactorySetupMenu> testModeMenu_;
  std::unique_ptr<SubMenuAdapter> testModeItem_;
  std::unique_ptr<SnmpConfigurationMenu> snmpMenu_;
  std::unique_ptr<SubMenuAdapter> snmpItem_;
  std::unique_ptr<RevsDisplayMenu> revisionMenu_;
  std::unique_ptr<SubMenuAdapter> revisionItem_;
  bool topMenu_;
};
