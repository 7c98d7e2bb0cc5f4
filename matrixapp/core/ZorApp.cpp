/*
 * Gives out the single application object and loads or stores its debug switches. Loading reads
 * the EEPROM block once, then either resets both the list and the stored switches or adds the
 * stored ones to the list; storing passes the number on to EepromHandler.
 */
#include "matrixapp/core/ZorApp.h"

#include <iomanip>

#include "matrixapp/core/Debug.h"
#include "matrixapp/db/EepromHandler.h"

ZorApp& ZorApp::instance() {
  static ZorApp* app = new ZorApp;  // outlives every thread
  return *app;
}

bool ZorApp::initDebugSwitches() {
  EepromHandler& eeprom = EepromHandler::instance();
  uint8_t block[EepromHandler::kDebugBlockSize];
  if (!eeprom.readDebugSwitches(block)) {
    Diag() << "ZorApp::failed to read debug switches";
    return false;
  }
  if (block[0] != EepromHandler::kDebugBlockMarker) {
    Debug::instance().clearSwitches();
    eeprom.setDebugSwitch(0);
    return true;
  }
  Diag() << "ZorApp::initDebugSwitches - Debug Set";
  // Byte n stands for switch n and byte 0 is the marker, so the loop starts at 1.
  for (uint32_t n = 1; n <= EepromHandler::kHighestDebugSwitch; ++n) {
    if (block[n] == 0) continue;
    Diag() << "ZorApp::initDebugSwitches() - About to set Debug 0x" << std::uppercase
           << std::hex << n;
    Debug::instance().addSwitch(n);
  }
  return true;
}

bool ZorApp::writeDebugSwitch(int n) { return EepromHandler::instance().setDebugSwitch(n); }
