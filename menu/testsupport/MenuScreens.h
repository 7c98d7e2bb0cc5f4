// Test helper: the screens of the console menu as the administrator sees
// them, byte for byte (line ends as "\n").
#pragma once

#include <cstdint>
#include <string>

namespace menu_testsupport {

// Builds the expected text of console menu screens, for tests to compare with what a menu printed.
// Fixed screens are constants built at program start; those that show settings are functions
// taking the values to show. They share one layout: a box 49 characters wide, with item labels
// padded by spaces to 49 columns. paddedLine() does that padding for the screens below it, and the
// later ones also take their top from screenHead() and their end from kPromptLine. Trailing spaces
// count, so one too many or too few makes a comparison fail.
inline const std::string kInvalidSelection =
    "\nERROR: Invalid Selection\n\nPress any key to continue\n";

// The numbers taken from 49 are label lengths: "Network Configuration" has 21 characters, so 28
// spaces follow it. With the 7 characters of number and indent in front, an item line is 56 wide.
// A changed label needs its number changed too.
inline const std::string kMainScreen =
    "\n"
    "+-----------------------------------------------+\n"
    "|                Matrix Console                 |\n"
    "+-----------------------------------------------+\n"
    "|                   Main Menu                   |\n"
    "+-----------------------------------------------+\n"
    "    1. Network Configuration" +
    std::string(49 - 21, ' ') +
    "\n"
    "    2. System Management" +
    std::string(49 - 17, ' ') +
    "\n"
    "    3. Set/Change Password" +
    std::string(49 - 19, ' ') +
    "\n"
    "    4. SNMP Configuration" +
    std::string(49 - 18, ' ') +
    "\n"
    "    0. Exit" +
    std::string(45, ' ') +
    "\n"
    "\n"
    "  Enter selection -> ";

// Both lines under the box start with 10 spaces and fill 49 more columns. The version text has 27
// characters, so 22 spaces follow; a version of another length changes the 27.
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
  // "NOTES:" gets 43 spaces, an empty text 49, and a text of 49 or more is kept whole with none.
  // The size is tested first because the subtraction is unsigned and would wrap to a huge count.
  return text + std::string(text.size() < 49 ? 49 - text.size() : 0, ' ') + "\n";
}

// The notes have no number or indent in front, so these lines are 49 wide and not 56.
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

// The SNMP configuration menu showing these settings (a blank record's
// defaults unless changed).
struct SnmpSettingsShown {
  bool enabled = false;
  std::string readCommunity = "mandel";
  std::string writeCommunity = "gosvark";
  std::string trapCommunity = "mandel";
  // Index 0 appears as item 5, "Trap Destination Address 1".
  std::string addresses[4] = {"0.0.0.0", "0.0.0.0", "0.0.0.0", "0.0.0.0"};
};

inline std::string snmpScreen(const SnmpSettingsShown& shown = SnmpSettingsShown()) {
  // The number stays outside the padding, so the label alone fills the 49 columns.
  const auto item = [](const std::string& command, const std::string& label) {
    return "    " + command + ". " + paddedLine(label);
  };
  const auto quoted = [](const std::string& name) { return "\"" + name + "\""; };
  std::string screen =
      "\n"
      "+-----------------------------------------------+\n"
      "|                Matrix Console                 |\n"
      "+-----------------------------------------------+\n"
      "|            SNMP Configuration Menu            |\n"
      "+-----------------------------------------------+\n" +
      item("1", std::string("SNMP                          [ ") +
                    (shown.enabled ? "Enabled" : "Disabled") + " ]") +
      item("2", "Read Community Name         " + quoted(shown.readCommunity)) +
      item("3", "Write Community Name        " + quoted(shown.writeCommunity)) +
      item("4", "Trap Community Name         " + quoted(shown.trapCommunity));
  for (int i = 0; i < 4; ++i) {
    screen += item(std::to_string(5 + i), "Trap Destination Address " + std::to_string(i + 1) +
                                              "    [ " + shown.addresses[i] + " ]");
  }
  return screen + item("9", "Trap Configuration") + item("0", "Exit & Apply Changes") +
         item("x", "Exit without change") +
         "\n"
         "  Enter selection -> ";
}

// The boxed title and `subtitle` of a screen of the console menu.
inline std::string screenHead(const std::string& subtitle) {
  // An odd space goes to the right: "System Management Menu" has 22 of the 47 characters, so 12
  // spaces go left and 13 right. A subtitle may have 47 at most, since the unsigned subtraction
  // would wrap.
  const size_t left = (47 - subtitle.size()) / 2;
  return "\n"
         "+-----------------------------------------------+\n"
         "|                Matrix Console                 |\n"
         "+-----------------------------------------------+\n"
         "|" +
         std::string(left, ' ') + subtitle + std::string(47 - left - subtitle.size(), ' ') +
         "|\n"
         "+-----------------------------------------------+\n";
}

// A plain array needs no code at program start, so it is ready when kDebugScreen is built from it.
inline const char kPromptLine[] = "\n  Enter selection -> ";

// The system management menu showing `configId` (six digits or
// "Invalid").
inline std::string systemScreen(const std::string& configId) {
  return screenHead("System Management Menu") + "    1. " +
         paddedLine("Configuration ID  [ " + configId + " ]") + "    0. " + paddedLine("Exit") +
         kPromptLine;
}

// The trap configuration menu showing `mask`.
inline std::string trapScreen(uint32_t mask) {
  static const char* const labels[] = {
      "Matrix Switch Reboot          [ ", "User Station Detected         [ ",
      "User Station Connection Lost  [ ", "Cable Adapter Detected        [ ",
      "Cable Adapter Connection Lost [ ", "User Login                    [ ",
      "User Logout                   [ ", "KVM Connection Make           [ ",
      "KVM Connection Break          [ "};
  // Runs parallel to labels, in menu order and not bit order: mask 0x021 enables rows 1 and 2,
  // mask 0x006 rows 8 and 9. The nine bits together make 0x1FF; higher bits do not show. A row
  // moved in one array must move in the other.
  static const uint32_t bits[] = {0x001, 0x020, 0x040, 0x008, 0x010, 0x080, 0x100, 0x002, 0x004};
  std::string screen = screenHead("SNMP Trap Configuration Menu");
  for (int i = 0; i < 9; ++i) {
    screen +=
        "     " + std::to_string(i + 1) + ". " +
        paddedLine(std::string(labels[i]) + ((mask & bits[i]) ? "Enabled" : "Disabled") + " ]");
  }
  // Items 10 and 11 have one space less in front, which keeps the dots in one column.
  return screen + "    10. " + paddedLine("Enable All Traps") + "    11. " +
         paddedLine("Disable All Traps") + "     0. " + paddedLine("Exit & Apply Changes") +
         "     x. " + paddedLine("Exit without change") + kPromptLine;
}

inline const std::string kDebugScreen =
    screenHead("SNMP Debug Menu") + "    1. " + paddedLine("Clear Persistent Storage") + "    2. " +
    paddedLine("Display EEPROM SNMP Data") + "    0. " + paddedLine("Exit") + kPromptLine;

// The network configuration menu showing these values ("none" for no
// gateway). The centred MAC line has no indent.
inline std::string networkScreen(const std::string& mac, const std::string& address,
                                 const std::string& netmask, const std::string& gateway) {
  const std::string macLabel = "MAC Address   [ " + mac + " ]";
  // A MAC address of 17 characters makes a label of 35, so 7 spaces go on each side.
  const size_t left = (49 - macLabel.size()) / 2;
  return screenHead("Network Configuration Menu") + std::string(4 + 49, ' ') + "\n" +
         std::string(left, ' ') + macLabel + std::string(49 - left - macLabel.size(), ' ') + "\n" +
         std::string(4 + 49, ' ') + "\n" + "    1. " +
         paddedLine("IP Address       [ " + address + " ]") + "    2. " +
         paddedLine("Netmask          [ " + netmask + " ]") + "    3. " +
         paddedLine("Default Gateway  [ " + (gateway == "none" ? "none ]" : gateway + " ]")) +
         "    0. " + paddedLine("Exit") + kPromptLine;
}

}  // namespace menu_testsupport
