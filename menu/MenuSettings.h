// The console menu's own settings, "/etc/menu/menu.conf" under the unit's
// root: `key=value` lines (blanks around key and value are dropped; empty
// lines, lines beginning with "#" and lines without "=" are skipped). A
// missing file or key, or a number that does not read as one, gives the
// default:
//
//   snmp_read_community=mandel      default read (and trap) community of a
//                                   blank SNMP settings record
//   snmp_write_community=gosvark    default write community
//   snmp_debug_word=wexol           the hidden command of the SNMP
//                                   configuration menu that opens its
//                                   debug menu (an empty value, or one
//                                   with blanks or control characters,
//                                   gives the default)
//   test_mode_word=qorlvink         the hidden command of the main menu
//                                   that opens the test mode menu (the
//                                   same rule as snmp_debug_word)
//
// A command word that is already a command of the menu it goes into is
// refused with a line naming the setting on standard output, and the
// default is used.
//   nvdata_path=/usr/sbin/nvdata    the boot-environment program (an
//                                   absolute path; another value gives the
//                                   default)
//   mainapp_wait_ms=30000           how long (unit time) the start waits for
//                                   matrixapp to open its pipe ends
//
// The file is read once, when the object is built. A value.
#pragma once

#include <map>
#include <string>

#include "lib/lang/String.h"

class TextMenu;

class MenuSettings {
 public:
  static constexpr const char* kFile = "/etc/menu/menu.conf";
  static constexpr const char* kDefaultReadCommunity = "mandel";
  static constexpr const char* kDefaultWriteCommunity = "gosvark";
  static constexpr const char* kDefaultSnmpDebugWord = "wexol";
  static constexpr const char* kDefaultTestModeWord = "qorlvink";
  static constexpr const char* kDefaultNvdataPath = "/usr/sbin/nvdata";
  static constexpr int kDefaultMainAppWaitMs = 30000;

  MenuSettings();

  classlib::String snmpReadCommunity() const;
  classlib::String snmpWriteCommunity() const;
  classlib::String snmpDebugWord() const;
  classlib::String testModeWord() const;
  // The same for `menu`, which holds every other command it will have.
  classlib::String snmpDebugWord(const TextMenu& menu) const;
  classlib::String testModeWord(const TextMenu& menu) const;
  std::string nvdataPath() const;
  // Never negative.
  int mainAppWaitMs() const;

 private:
  std::string text(const char* key, const char* fallback) const;
  // A command word: `fallback` unless the setting is one word.
  classlib::String commandWord(const char* key, const char* fallback) const;
  classlib::String freeCommandWord(const char* key, const char* fallback,
                                   const TextMenu& menu) const;

  std::map<std::string, std::string> values_;
};
