// The constant texts of the menus, built before main() in the order they
// are defined in MenuTexts.cpp and destroyed after it in reverse: the exit
// labels and commands, the shared values and answers, the main menu's, the
// revision display's, then each other menu's own texts as a group (network
// configuration, system management, password, SNMP, SNMP debug, SNMP trap,
// ...). A text that several menus show stands once, in the shared groups.
#pragma once

#include "lib/lang/String.h"

// A named collection of constants that is never instantiated. Each member is only declared here
// and needs one definition in MenuTexts.cpp with the same type and, for arrays, the same bound; a
// member used without a definition fails at link time. Moving a declaration in this class does not
// change the order of construction, which follows the definitions.
class MenuTexts {
 public:
  MenuTexts() = delete;

  // Exit labels and their commands.
  static const classlib::String exitLabel;
  // Has the same text as exitApplyCommand, so one menu can offer either of the two but not both.
  // exitDiscardCommand differs and can stand beside either.
  static const classlib::String exitCommand;
  static const classlib::String exitApplyLabel;
  static const classlib::String exitApplyCommand;
  static const classlib::String exitDiscardLabel;
  static const classlib::String exitDiscardCommand;

  // Shared values and answers.
  static const classlib::String enabled;
  static const classlib::String disabled;
  // The long and short forms of an answer are separate texts, so code that accepts both must
  // compare with each.
  static const classlib::String yes;
  static const classlib::String no;
  static const classlib::String y;
  static const classlib::String n;
  static const classlib::String continuePrompt;
  static const classlib::String invalid;
  static const classlib::String unknown;
  // Meant for the repeated question after an answer that fits neither form; continuePrompt is the
  // first question.
  static const classlib::String invalidResponsePrompt;

  // The unit type names.
  static const classlib::String unitType8x32;
  static const classlib::String unitType16x64;
  static const classlib::String unitType4x42;
  static const classlib::String unitType4x16;

  // Main menu.
  static const classlib::String mainMenuSubtitle;
  static const classlib::String networkLabel;
  // Labels and commands are paired by name alone, so a new entry needs both. A command must be
  // unique within its menu, and the configurable hidden word is checked against it too: with "3"
  // taken by passwordCommand, test_mode_word=3 is refused and the default word is used.
  static const classlib::String networkCommand;
  static const classlib::String systemManagementLabel;
  static const classlib::String systemManagementCommand;
  static const classlib::String passwordLabel;
  static const classlib::String passwordCommand;
  static const classlib::String snmpLabel;
  static const classlib::String snmpCommand;

  // Revision display.
  static const classlib::String revisionSubtitle;
  static const classlib::String revisionInformation;
  static const classlib::String revisionContinueCommand;

  // Network configuration menu.
  static const classlib::String networkSubtitle;
  // Has no command beside it, unlike the address, netmask and gateway labels that follow.
  static const classlib::String macAddressLabel;
  static const classlib::String ipAddressLabel;
  static const classlib::String ipAddressCommand;
  static const classlib::String netmaskLabel;
  static const classlib::String netmaskCommand;
  static const classlib::String gatewayLabel;
  static const classlib::String gatewayCommand;
  static const classlib::String noGateway;
  static const classlib::String netmaskPrompt;
  static const classlib::String gatewayHint;
  static const classlib::String gatewayPrompt;
  static const classlib::String invalidNetmask;
  static const classlib::String invalidGateway;
  // The warning belongs before the change; the two texts after it report the outcome, either
  // nothing changed or the session is closing.
  static const classlib::String telnetWarning;
  static const classlib::String ipAddressNotChanged;
  static const classlib::String closingTelnetSession;

  // System management menu.
  static const classlib::String systemManagementSubtitle;
  static const classlib::String configIdLabel;
  static const classlib::String configIdCommand;
  static const classlib::String configIdPrompt;
  // For an entry that is refused as typed, whereas configIdNotSet is for a valid one that could
  // not be stored.
  static const classlib::String invalidConfigId;
  static const classlib::String configIdNotSet;
  static const classlib::String rebootForChange;

  // Password menu.
  static const classlib::String passwordSubtitle;
  static const classlib::String passwordNotes;
  static const classlib::String currentPasswordPrompt;
  static const classlib::String newPasswordPrompt;
  // The second entry is compared with the first, and passwordsDoNotMatch is the answer when they
  // differ.
  static const classlib::String reenterPasswordPrompt;
  static const classlib::String incorrectPassword;
  static const classlib::String passwordsDoNotMatch;
  static const classlib::String passwordNotWritten;
  static const classlib::String passwordFileNotWritten;

  // SNMP configuration menu.
  static const classlib::String snmpSubtitle;
  static const classlib::String snmpStateLabel;
  static const classlib::String snmpStateCommand;
  static const classlib::String readCommunityLabel;
  static const classlib::String readCommunityCommand;
  static const classlib::String writeCommunityLabel;
  static const classlib::String writeCommunityCommand;
  static const classlib::String trapCommunityLabel;
  static const classlib::String trapCommunityCommand;
  // Valid indexes are 0 to 3, and the same index in trapAddressCommands gives the command for a
  // label. The texts count from 1, so index 0 shows address 1.
  static const classlib::String trapAddressLabels[4];
  static const classlib::String trapAddressCommands[4];
  // Closes the bracket a label has opened and brings its own leading blank: snmpStateLabel,
  // enabled and labelEnd together end in "[ Enabled ]".
  static const classlib::String labelEnd;
  // A single double quote character, so enclosing a value takes it twice, once on each side.
  static const classlib::String quote;
  static const classlib::String readCommunityPrompt;
  static const classlib::String writeCommunityPrompt;
  static const classlib::String trapCommunityPrompt;
  static const classlib::String invalidReadCommunity;
  static const classlib::String invalidWriteCommunity;
  static const classlib::String invalidTrapCommunity;
  static const classlib::String ipAddressPrompt;
  static const classlib::String invalidIpAddress;
  static const classlib::String trapConfigurationLabel;
  // Follows the four trap address commands. As a command of this menu it also blocks a hidden
  // word: snmp_debug_word=9 would be refused in favour of the default.
  static const classlib::String trapConfigurationCommand;

  // SNMP debug menu.
  static const classlib::String snmpDebugSubtitle;
  // The menu these belong to has no label or command among the SNMP texts above, because it is
  // opened by the configurable word from MenuSettings.
  static const classlib::String clearStorageLabel;
  static const classlib::String clearStorageCommand;
  static const classlib::String displayStorageLabel;
  static const classlib::String displayStorageCommand;

  // SNMP trap configuration menu.
  static const classlib::String snmpTrapSubtitle;
  // Valid indexes are 0 to 8. The bound is part of the type, so a loop can take its limit from the
  // array instead of repeating the 9.
  static const classlib::String trapLabels[9];
  static const classlib::String enableAllTrapsLabel;
  static const classlib::String enableAllTrapsCommand;
  static const classlib::String disableAllTrapsLabel;
  static const classlib::String disableAllTrapsCommand;

  // Test mode menu and its version screen.
  static const classlib::String testModeSubtitle;
  static const classlib::String versionLabel;
  static const classlib::String versionCommand;
  static const classlib::String scanMacCommand;
  static const classlib::String currentMacPrompt;
  static const classlib::String scanMacPrompt;
  static const classlib::String scannedMacPrompt;
  // Shared by the MAC address and UID scans, so a change of wording shows in both.
  static const classlib::String correctPrompt;
  // Four results are kept apart: saved, not saved, failed while saving, and refused as invalid.
  // The UID group below has the same four, and a new result for one scan probably needs its twin
  // in the other.
  static const classlib::String macSaved;
  static const classlib::String macNotSaved;
  static const classlib::String macSaveError;
  static const classlib::String macInvalid;
  static const classlib::String scanUidCommand;
  static const classlib::String currentUidPrompt;
  static const classlib::String scanUidPrompt;
  static const classlib::String scannedUidPrompt;
  static const classlib::String uidSaved;
  static const classlib::String uidNotSaved;
  static const classlib::String uidSaveError;
  static const classlib::String uidInvalid;
  // From here on the texts are for the version screen: fields that take a value and a closing
  // labelEnd, and two headings, hardwareRevisions and fpgaRevisions, that stand alone above their
  // groups.
  static const classlib::String typeField;
  static const classlib::String hardwareRevisions;
  static const classlib::String mainBoardField;
  static const classlib::String extensionBoardField;
  static const classlib::String fpgaRevisions;
  static const classlib::String syncMuxField;
  static const classlib::String dataMuxField;
  static const classlib::String dataLinkField;
  static const classlib::String kernelReleaseField;
  static const classlib::String applicationVersionField;
};
