/*
 * Reads the key=value file once, in the constructor, into a map that answers all later queries; a
 * change to the file is seen only by an object built afterwards. Every getter ends in text(),
 * which gives the default for a missing key. Command words, the path and the wait are then checked
 * and fall back to their defaults when unusable, while the community names are returned as they
 * stand, even when empty.
 */
#include "menu/MenuSettings.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sstream>

#include "lib/lang/Sys.h"
#include "menu/TextMenu.h"
#include "platform/Env.h"

namespace {

const char kSettingBlanks[] = " \t\r";

// Cuts blanks at both ends only; text of nothing but blanks gives an empty string. The carriage
// return counts as a blank, so lines ending in CR LF read like plain ones. For "  ab " the first
// hit is 2 and the last 3, which gives length 2.
std::string trimmedSetting(const std::string& text) {
  const size_t first = text.find_first_not_of(kSettingBlanks);
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(kSettingBlanks) - first + 1);
}

std::string settingsFileText(const char* unitPath) {
  platform::Env& env = platform::env();
  const int fd = env.open(unitPath, O_RDONLY | O_CLOEXEC);
  // A file that cannot be opened counts as empty, which leaves every setting at its default.
  if (fd < 0) return std::string();
  std::string text;
  char buffer[512];
  ssize_t count;
  // A read may return fewer bytes than asked for and adds no terminator, so exactly count bytes
  // are appended. Both the end (0) and an error (-1) stop the loop, and the text read so far is
  // kept.
  while ((count = env.read(fd, buffer, sizeof buffer)) > 0)
    text.append(buffer, static_cast<size_t>(count));
  env.close(fd);
  return text;
}

}  // namespace

MenuSettings::MenuSettings() {
  std::istringstream lines(settingsFileText(kFile));
  std::string line;
  while (std::getline(lines, line)) {
    line = trimmedSetting(line);
    // The first "=" splits the line, so "a=b=c" gives key "a" and value "b=c".
    const size_t equals = line.find('=');
    if (line.empty() || line[0] == '#' || equals == std::string::npos) continue;
    // When a key appears twice, the later line wins.
    values_[trimmedSetting(line.substr(0, equals))] = trimmedSetting(line.substr(equals + 1));
  }
}

classlib::String MenuSettings::snmpReadCommunity() const {
  return text("snmp_read_community", kDefaultReadCommunity).c_str();
}

classlib::String MenuSettings::snmpWriteCommunity() const {
  return text("snmp_write_community", kDefaultWriteCommunity).c_str();
}

classlib::String MenuSettings::snmpDebugWord() const {
  return commandWord("snmp_debug_word", kDefaultSnmpDebugWord);
}

classlib::String MenuSettings::testModeWord() const {
  return commandWord("test_mode_word", kDefaultTestModeWord);
}

classlib::String MenuSettings::snmpDebugWord(const TextMenu& menu) const {
  return freeCommandWord("snmp_debug_word", kDefaultSnmpDebugWord, menu);
}

classlib::String MenuSettings::testModeWord(const TextMenu& menu) const {
  return freeCommandWord("test_mode_word", kDefaultTestModeWord, menu);
}

// The menu must already hold its other commands when this is called, since a command added later
// is not compared.
classlib::String MenuSettings::freeCommandWord(const char* key, const char* fallback,
                                               const TextMenu& menu) const {
  classlib::String word = commandWord(key, fallback);
  if (!menu.hasCommand(word)) return word;
  // Taken, the menu could not be built: the administrator keeps a menu.
  classlib::Sys::out->print(classlib::String(kFile) + ": " + key + "=" + word +
                            " is a menu command; the default is used");
  classlib::Sys::out->println();
  return fallback;
}

classlib::String MenuSettings::commandWord(const char* key, const char* fallback) const {
  const std::string word = text(key, fallback);
  // A command is one word, typed and matched as such: no blank, no control
  // character (a zero byte would end it early).
  const bool typeable = std::all_of(word.begin(), word.end(), [](char c) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed, and would be
    // refused as control characters.
    const auto byte = static_cast<unsigned char>(c);
    return byte > 0x20 && byte != 0x7F;
  });
  // all_of is true for an empty word, hence the separate test.
  if (word.empty() || !typeable) return fallback;
  return word.c_str();
}

std::string MenuSettings::nvdataPath() const {
  const std::string path = text("nvdata_path", kDefaultNvdataPath);
  // The length test refuses both an empty value and "/" alone; whether the program exists is not
  // checked.
  return path.size() > 1 && path[0] == '/' ? path : kDefaultNvdataPath;
}

int MenuSettings::mainAppWaitMs() const {
  const std::string value = text("mainapp_wait_ms", "");
  char* end = nullptr;
  // strtol sets errno on overflow but does not clear it on success, so an old error would spoil a
  // good number.
  errno = 0;
  const long number = std::strtol(value.c_str(), &end, 10);
  // "10s" leaves end at the "s" and is refused. An empty value needs its own test, because end
  // then points at the terminator as if all had been read. The upper bound keeps the cast to int
  // exact where long is wider.
  if (value.empty() || *end != '\0' || errno != 0 || number < 0 || number > INT_MAX)
    return kDefaultMainAppWaitMs;
  return static_cast<int>(number);
}

std::string MenuSettings::text(const char* key, const char* fallback) const {
  const auto it = values_.find(key);
  // A key present with an empty value gives the empty string, not the fallback.
  return it == values_.end() ? fallback : it->second;
}
