/*
 * Runs the console menu as one process: main claims the single instance, arranges the clean-up and
 * hands over to runSession, which shows the main menu or only restores the administrator's
 * account. Library exceptions arrive as pointers, so each handler that catches one also deletes
 * it. Failures are told in text and never through the exit status. Nothing of the session may
 * start before checkIn has returned true.
 */
#include "menu/MenuProgram.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "lib/lang/Exception.h"
#include "lib/lang/Sys.h"
#include "menu/ConcurrentApplicationController.h"
#include "menu/ConsoleTerminal.h"
#include "menu/ExitSignals.h"
#include "menu/LinuxAccountHandler.h"
#include "menu/MainMenu.h"
#include "menu/StartupEeprom.h"
#include "menu/ZorAdminAccount.h"

using classlib::Exception;
using classlib::SecurityException;
using classlib::String;
using classlib::Sys;

namespace {

void printLine(const String& text) {
  Sys::out->print(text);
  Sys::out->println();
}

}  // namespace

int MenuProgram::main(int argc, char** argv) {
  std::set_terminate(terminateHandler);
  // A refusal has already been explained by checkIn, and no terminal handler or signal handling is
  // set up yet.
  if (!checkIn()) return 0;
  // Every end the program controls leaves the console as it found it; the
  // check-in arranged the pid file's removal likewise.
  std::atexit(ConsoleTerminal::restore);
  ExitSignals::install();
  // The argument count must be exactly 2: "menu -c" only restores the account, while "menu -c x"
  // opens the menu. Testing it first also keeps strcmp away from a missing argument.
  runSession(argc == 2 && std::strcmp(argv[1], kRestoreOption) == 0);
  // The exit handler calls restore again later, so restore must tolerate being called more than
  // once.
  ConsoleTerminal::restore();
  ConcurrentApplicationController::checkOut();
  return 0;
}

void MenuProgram::terminateHandler() {
  try {
    printLine("\nProgram aborted!");
    printLine("Make sure the compiler option -fomit-frame-pointer is not used.");
    printLine("If the abort signal still occurs, there's possibly an unhandled exception.\n");
  } catch (Exception* e) {
    delete e;
  }
  std::exit(0);  // the exit handlers restore the terminal and remove the pid file
}

bool MenuProgram::checkIn() {
  try {
    ConcurrentApplicationController::checkIn(kProgramName);
    return true;
  } catch (SecurityException* e) {
    delete e;
    // The same exception covers two cases, and the effective user tells them apart.
    if (::geteuid() == 0) {
      printLine("Another instance of the console menu is already in use.");
      printLine("Only a single instance of the menu may be used at any time.");
    } else {
      printLine("Malformed image file: Set UID/GID flags missing for this application!");
    }
  } catch (Exception* e) {
    delete e;
    printLine("Failed to verify system status.");
    printLine("Please retry later, and reboot, if necessary.");
  }
  return false;
}

void MenuProgram::runSession(bool restoreOnly) {
  try {
    if (restoreOnly) {
      restoreAdminAccount();
      return;
    }
    // Where the SNMP configuration menu sends its notifications.
    const classlib::CorvaneUid unitUid = readUnitUid();
    MainMenu mainMenu(kTitle, true, unitUid);
    mainMenu.run();
  } catch (Exception* e) {
    // The terminal goes back to its normal settings first, so that the message is printed under
    // them.
    ConsoleTerminal::restore();
    Sys::out->println();
    printLine(String("The system does not respond. Please retry later. ") + *e);
    eepromRecovery();
    delete e;
  } catch (...) {
    // Copied before anything else, because the calls below may change errno.
    const int error = errno;
    ConsoleTerminal::restore();
    printLine(String("unspecified C exception ! errno ") + error);
    eepromRecovery();
  }
}

void MenuProgram::restoreAdminAccount() {
  LinuxAccountHandler accounts;
  ZorAdminAccount admin;
  // An existing entry stays untouched, so a repeated "-c" never replaces its password.
  if (accounts.containsAccount(admin.getLoginName())) return;
  admin.setCryptedPassword(readCryptedAdminPassword());
  accounts.addAccount(admin);
}
