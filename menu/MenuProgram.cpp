#include "menu/MenuProgram.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <exception>

#include "lib/Exception.h"
#include "lib/Sys.h"
#include "menu/ConcurrentApplicationController.h"
#include "menu/ConsoleTerminal.h"
#include "menu/ExitSignals.h"
#include "menu/MainMenu.h"
#include "menu/StartupEeprom.h"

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

int MenuProgram::main(int, char**) {
  std::set_terminate(terminateHandler);
  if (!checkIn()) return 0;
  // Every end the program controls leaves the console as it found it; the
  // check-in arranged the pid file's removal likewise.
  std::atexit(ConsoleTerminal::restore);
  ExitSignals::install();
  runSession();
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

void MenuProgram::runSession() {
  try {
    // Kept for the SNMP configuration menu, which the main menu builds.
    [[maybe_unused]] const classlib::CorvaneUid unitUid = readUnitUid();
    MainMenu mainMenu(kTitle, true);
    mainMenu.run();
  } catch (Exception* e) {
    ConsoleTerminal::restore();
    Sys::out->println();
    printLine(String("The system does not respond. Please retry later. ") + *e);
    eepromRecovery();
    delete e;
  } catch (...) {
    const int error = errno;
    ConsoleTerminal::restore();
    printLine(String("unspecified C exception ! errno ") + error);
    eepromRecovery();
  }
}
