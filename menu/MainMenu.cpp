/*
 * Builds the tree of console menus and links each sub-menu to a command through an adapter item.
 * The base class is given plain pointers to the items, while the menus and items themselves stay
 * in this object's members. Choosing an item leads into its sub-menu; choosing "0" goes through
 * ExitMenuItem to exit(), which either lets run() return or shows the menu again. Streams are to
 * be set before run(), which reads from them.
 */
#include "menu/MainMenu.h"

#include "lib/lang/Exception.h"
#include "lib/lang/Sys.h"
#include "menu/MenuSettings.h"
#include "menu/MenuTexts.h"

using classlib::String;

namespace {
// Typed to reach the revision display; its item is hidden, so the screen does not mention it.
const char kRevisionCommand[] = "x";
}  // namespace

MainMenu::ExitMenuItem::ExitMenuItem()
    : TextMenuItem(MenuTexts::exitLabel, MenuTexts::exitCommand) {}

MainMenu::ExitMenuItem::~ExitMenuItem() = default;

// Relies on setMenu() having been called, which the constructor does before it adds the item.
void MainMenu::ExitMenuItem::actionPerformed(classlib::ActionEvent*) { menu_->exit(); }

MainMenu::MainMenu(const String& title, bool topMenu, const classlib::CorvaneUid& unitUid)
    : TextMenu(nullptr, title, MenuTexts::mainMenuSubtitle), topMenu_(topMenu) {
  networkMenu_ = std::make_unique<NetworkConfigurationMenu>(this, title);
  networkItem_ =
      createSubMenuAdapter(networkMenu_.get(), MenuTexts::networkLabel, MenuTexts::networkCommand);
  add(networkItem_.get());

  systemMenu_ = std::make_unique<SystemManagementMenu>(this, title);
  systemItem_ = createSubMenuAdapter(systemMenu_.get(), MenuTexts::systemManagementLabel,
                                     MenuTexts::systemManagementCommand);
  add(systemItem_.get());

  // May add nothing; the items that follow keep their commands either way.
  addPasswordMenu(title);

  snmpMenu_ = std::make_unique<SnmpConfigurationMenu>(this, title, unitUid);
  snmpItem_ = createSubMenuAdapter(snmpMenu_.get(), MenuTexts::snmpLabel, MenuTexts::snmpCommand);
  add(snmpItem_.get());

  revisionMenu_ = std::make_unique<RevsDisplayMenu>(this, title);
  revisionItem_ = createSubMenuAdapter(revisionMenu_.get(), String(), kRevisionCommand);
  // Hiding affects only the screen: the item is still added, so its command is found.
  revisionItem_->setVisible(false);
  add(revisionItem_.get());

  exitItem_.setMenu(this);
  add(&exitItem_);

  // Last, hidden: its word from menu.conf is checked against every other
  // command.
  testModeMenu_ = std::make_unique<FactorySetupMenu>(this, title);
  // The word is chosen by asking this menu for its commands, so an item added after this point
  // would escape the check.
  testModeItem_ =
      createSubMenuAdapter(testModeMenu_.get(), String(), MenuSettings().testModeWord(*this));
  testModeItem_->setVisible(false);
  add(testModeItem_.get());
}

MainMenu::~MainMenu() = default;

void MainMenu::setStreams(classlib::InputStream* input, classlib::PrintStream* output) {
  TextMenu::setStreams(input, output);
  networkMenu_->setStreams(input, output);
  systemMenu_->setStreams(input, output);
}

void MainMenu::run() { select(); }

void MainMenu::addPasswordMenu(const String& title) {
  try {
    // The member is assigned only when construction succeeds. After either exception it stays
    // null, and so does the item, because both handlers return before creating it.
    passwordMenu_ = std::make_unique<PasswordMenu>(this, title);
  } catch (classlib::SecurityException* e) {
    delete e;  // the account file is out of reach: no item "3"
    return;
  } catch (classlib::Exception* e) {
    // A malformed account file leaves out item "3" alone; the rest works.
    classlib::Sys::out->print(String("Password menu not available: cannot parse ") +
                              LinuxAccountHandler::kPasswordFile + ": " + e->getMessage());
    classlib::Sys::out->println();
    delete e;
    return;
  }
  passwordItem_ = createSubMenuAdapter(passwordMenu_.get(), MenuTexts::passwordLabel,
                                       MenuTexts::passwordCommand);
  add(passwordItem_.get());
}

void MainMenu::exit() {
  // Below the top, run() is called from within the handling of the "0" item. At the top, returning
  // without a new selection lets the outer run() end.
  if (!topMenu_) run();
}

std::unique_ptr<TextMenu::SubMenuAdapter> MainMenu::createSubMenuAdapter(TextMenu* subMenu,
                                                                         const String& label,
                                                                         const String& command) {
  return std::make_unique<SubMenuAdapter>(label, command, subMenu);
}
