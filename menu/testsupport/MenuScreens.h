// Test helper: the screens of the console menu as the administrator sees
// them, byte for byte (line ends as "\n").
#pragma once

#include <string>

namespace menu_testsupport {

inline const std::string kInvalidSelection =
    "\nERROR: Invalid Selection\n\nPress any key to continue\n";

inline const std::string kMainScreen =
    "\n"
    "+-----------------------------------------------+\n"
    "|                Matrix Console                 |\n"
    "+-----------------------------------------------+\n"
    "|                   Main Menu                   |\n"
    "+-----------------------------------------------+\n"
    "    3. Set/Change Password" +
    std::string(49 - 19, ' ') +
    "\n"
    "    0. Exit" +
    std::string(45, ' ') +
    "\n"
    "\n"
    "  Enter selection -> ";

inline const std::string kRevisionScreen =
    "\n"
    "+-----------------------------------------------+\n"
    "|                Matrix Console                 |\n"
    "+-----------------------------------------------+\n"
    "|             Serial Menu Revision              |\n"
    "+-----------------------------------------------+\n" +
    std::string(10 + 49, ' ') + "\n" + std::string(10, ' ') + "Serial Menu Version :: 2.16" +
    std::string(49 - 27, ' ') +
    "\n"
    "\n"
    "  Enter selection -> ";

inline std::string paddedLine(const std::string& text) {
  return text + std::string(text.size() < 49 ? 49 - text.size() : 0, ' ') + "\n";
}

inline const std::string kPasswordScreen =
    "\n"
    "+-----------------------------------------------+\n"
    "|                Matrix Console                 |\n"
    "+-----------------------------------------------+\n"
    "|           Set/Change Password Menu            |\n"
    "+-----------------------------------------------+\n" +
    paddedLine("") + paddedLine("NOTES:") + paddedLine(" * Entering a password enables security") +
    paddedLine(" * Entering a blank password disables security") +
    paddedLine(" * Lost passwords CANNOT be recovered!") +
    "\n"
    "Continue? [YES/NO] -> ";

}  // namespace menu_testsupport
