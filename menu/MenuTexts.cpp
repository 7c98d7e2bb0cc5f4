/*
 * Defines the texts the menus share, as constant objects that live for the whole run. Labels
 * ending in "[ " leave a bracket open for a value, and the closing part is added after it. Short
 * strings such as "1" or "x" are commands to be typed, numbered within their own menu, so the same
 * one recurs in several groups. No text ends in a newline; line ends must come from the code that
 * prints. Static objects of other source files must not use these texts while being constructed,
 * because the order between files is not fixed.
 */
#include "menu/MenuTexts.h"

using classlib::String;

// In the order of the groups; the order of construction is this order.

const String MenuTexts::exitLabel("Exit");
const String MenuTexts::exitCommand("0");
const String MenuTexts::exitApplyLabel("Exit & Apply Changes");
// The same "0" as the plain exit, so leaving by the usual key applies the changes; discarding them
// takes the separate "x".
const String MenuTexts::exitApplyCommand("0");
const String MenuTexts::exitDiscardLabel("Exit without change");
const String MenuTexts::exitDiscardCommand("x");

const String MenuTexts::enabled("Enabled");
const String MenuTexts::disabled("Disabled");
// The answers are stored in lower case although the prompts show [YES/NO], so an exact comparison
// would not match a typed "YES".
const String MenuTexts::yes("yes");
const String MenuTexts::no("no");
const String MenuTexts::y("y");
const String MenuTexts::n("n");
const String MenuTexts::continuePrompt("Continue? [YES/NO] -> ");
const String MenuTexts::invalid("Invalid");
const String MenuTexts::unknown("Unknown");
// Repeats the choice in brackets, so it can stand alone when the question is asked again.
const String MenuTexts::invalidResponsePrompt("Invalid response, please try again [YES/NO] -> ");

const String MenuTexts::unitType8x32("8x32 Matrix");
const String MenuTexts::unitType16x64("16x64 Matrix");
const String MenuTexts::unitType4x42("4x42 Matrix");
const String MenuTexts::unitType4x16("4x16 Matrix");

const String MenuTexts::mainMenuSubtitle("Main Menu");
const String MenuTexts::networkLabel("Network Configuration");
const String MenuTexts::networkCommand("1");
const String MenuTexts::systemManagementLabel("System Management");
const String MenuTexts::systemManagementCommand("2");
const String MenuTexts::passwordLabel("Set/Change Password");
const String MenuTexts::passwordCommand("3");
const String MenuTexts::snmpLabel("SNMP Configuration");
const String MenuTexts::snmpCommand("4");

const String MenuTexts::revisionSubtitle("Serial Menu Revision");
// Ends with the separator and a blank, ready for the version to be appended directly.
const String MenuTexts::revisionInformation("Serial Menu Version :: ");
const String MenuTexts::revisionContinueCommand("x");

const String MenuTexts::networkSubtitle("Network Configuration Menu");
const String MenuTexts::macAddressLabel("MAC Address   [ ");
// The three labels that have a command are padded to 17 characters before the bracket so that
// their values line up: "IP Address" takes 7 blanks, "Netmask" 10 and "Default Gateway" 2.
// Renaming one means counting its blanks again.
const String MenuTexts::ipAddressLabel("IP Address       [ ");
const String MenuTexts::ipAddressCommand("1");
const String MenuTexts::netmaskLabel("Netmask          [ ");
const String MenuTexts::netmaskCommand("2");
const String MenuTexts::gatewayLabel("Default Gateway  [ ");
const String MenuTexts::gatewayCommand("3");
// Takes the place of both the address and the closing part: after gatewayLabel it reads "Default
// Gateway  [ none ]". Adding labelEnd as well would close the bracket twice.
const String MenuTexts::noGateway("none ]");
const String MenuTexts::netmaskPrompt("Enter netmask -> ");
const String MenuTexts::gatewayHint("Enter \"0.0.0.0\" to remove default gateway");
const String MenuTexts::gatewayPrompt("Enter default gateway -> ");
const String MenuTexts::invalidNetmask("Invalid subnet mask");
const String MenuTexts::invalidGateway("Invalid default gateway IP address");
const String MenuTexts::telnetWarning(
    "WARNING: Changing the IP address will terminate the current telnet session!");
const String MenuTexts::ipAddressNotChanged("IP address has not been changed");
const String MenuTexts::closingTelnetSession(
    "IP address has been changed. Closing telnet session now...");

const String MenuTexts::systemManagementSubtitle("System Management Menu");
const String MenuTexts::configIdLabel("Configuration ID  [ ");
const String MenuTexts::configIdCommand("1");
const String MenuTexts::configIdPrompt("Enter configuration ID -> ");
const String MenuTexts::invalidConfigId("Invalid configuration ID");
const String MenuTexts::configIdNotSet("Could not set configuration ID");
const String MenuTexts::rebootForChange("Reboot for change to take effect");

const String MenuTexts::passwordSubtitle("Set/Change Password Menu");
// One text of four lines. The adjacent literals are joined by the compiler, so each inner line
// needs its own newline, and the last has none.
const String MenuTexts::passwordNotes(
    "NOTES:\n"
    " * Entering a password enables security\n"
    " * Entering a blank password disables security\n"
    " * Lost passwords CANNOT be recovered!");
const String MenuTexts::currentPasswordPrompt("Enter current password -> ");
// Padded so that its arrow stands under that of the reenter prompt: 18 characters and 3 blanks
// here, 20 and 1 there.
const String MenuTexts::newPasswordPrompt("Enter new password   -> ");
const String MenuTexts::reenterPasswordPrompt("Reenter new password -> ");
const String MenuTexts::incorrectPassword("Incorrect password");
const String MenuTexts::passwordsDoNotMatch("Passwords do not match");
const String MenuTexts::passwordNotWritten("Failed to write password");
// Starts with the same words as the text above but names denied file access as the cause.
const String MenuTexts::passwordFileNotWritten(
    "Failed to write password. Access of system files is denied.");

const String MenuTexts::snmpSubtitle("SNMP Configuration Menu");
// Padded to the same width as the trap address labels below, so the values of the state and the
// addresses start in one column.
const String MenuTexts::snmpStateLabel("SNMP                          [ ");
const String MenuTexts::snmpStateCommand("1");
// The three community labels share one width but open no bracket, unlike their neighbours;
// whatever encloses the value has to be added in full.
const String MenuTexts::readCommunityLabel("Read Community Name         ");
const String MenuTexts::readCommunityCommand("2");
const String MenuTexts::writeCommunityLabel("Write Community Name        ");
const String MenuTexts::writeCommunityCommand("3");
const String MenuTexts::trapCommunityLabel("Trap Community Name         ");
const String MenuTexts::trapCommunityCommand("4");
// Runs parallel to trapAddressCommands: index 0 is address 1 with command "5", index 3 is address
// 4 with command "8". A further address would need an entry in both arrays, new bounds here and in
// the header, and a new number for trapConfigurationCommand, which already holds "9".
const String MenuTexts::trapAddressLabels[4] = {
    String("Trap Destination Address 1    [ "), String("Trap Destination Address 2    [ "),
    String("Trap Destination Address 3    [ "), String("Trap Destination Address 4    [ ")};
const String MenuTexts::trapAddressCommands[4] = {String("5"), String("6"), String("7"),
                                                  String("8")};
const String MenuTexts::labelEnd(" ]");
const String MenuTexts::quote("\"");
// The limit of 16 in these three prompts is only text and enforces nothing, so it must be kept in
// step with the code that checks the names.
const String MenuTexts::readCommunityPrompt("Enter Read Community Name [16 Chars Max] -> ");
const String MenuTexts::writeCommunityPrompt("Enter Write Community Name [16 Chars Max] -> ");
const String MenuTexts::trapCommunityPrompt("Enter Trap Community Name [16 Chars Max] -> ");
const String MenuTexts::invalidReadCommunity("Invalid Read Community Name");
const String MenuTexts::invalidWriteCommunity("Invalid Write Community Name");
const String MenuTexts::invalidTrapCommunity("Invalid Trap Community Name");
const String MenuTexts::ipAddressPrompt("Enter IP address -> ");
const String MenuTexts::invalidIpAddress("Invalid IP address");
const String MenuTexts::trapConfigurationLabel("Trap Configuration");
const String MenuTexts::trapConfigurationCommand("9");

const String MenuTexts::snmpDebugSubtitle("SNMP Debug Menu");
const String MenuTexts::clearStorageLabel("Clear Persistent Storage");
const String MenuTexts::clearStorageCommand("1");
const String MenuTexts::displayStorageLabel("Display EEPROM SNMP Data");
const String MenuTexts::displayStorageCommand("2");

const String MenuTexts::snmpTrapSubtitle("SNMP Trap Configuration Menu");
// The position in the array is the only link between a trap and its text, so reordering the
// entries changes what an index shows. All are padded to 30 characters before the bracket: "Cable
// Adapter Connection Lost" has 29 and takes one blank, "Matrix Switch Reboot" has 20 and takes
// ten.
const String MenuTexts::trapLabels[9] = {
    String("Matrix Switch Reboot          [ "), String("User Station Detected         [ "),
    String("User Station Connection Lost  [ "), String("Cable Adapter Detected        [ "),
    String("Cable Adapter Connection Lost [ "), String("User Login                    [ "),
    String("User Logout                   [ "), String("KVM Connection Make           [ "),
    String("KVM Connection Break          [ ")};
const String MenuTexts::enableAllTrapsLabel("Enable All Traps");
// "10" and "11" leave the numbers 1 to 9 free for the nine traps, which have no command texts of
// their own here. A tenth trap numbered the same way would collide with this one.
const String MenuTexts::enableAllTrapsCommand("10");
const String MenuTexts::disableAllTrapsLabel("Disable All Traps");
const String MenuTexts::disableAllTrapsCommand("11");

const String MenuTexts::testModeSubtitle("Test Mode Menu");
const String MenuTexts::versionLabel("Display detailed version information");
const String MenuTexts::versionCommand("1");
// A word instead of a number, with no label beside it, as for scanUID below.
const String MenuTexts::scanMacCommand("scanMAC");
const String MenuTexts::currentMacPrompt("Current MAC Address: ");
const String MenuTexts::scanMacPrompt("Scan new MAC address now... ");
const String MenuTexts::scannedMacPrompt("Scanned MAC address is: ");
// Names neither the MAC address nor the UID, so it fits both scans.
const String MenuTexts::correctPrompt("Is this correct? [YES/NO] -> ");
const String MenuTexts::macSaved("MAC address successfully saved");
const String MenuTexts::macNotSaved("MAC address was not saved");
const String MenuTexts::macSaveError("ERROR: Could not save MAC address");
// Separate from macNotSaved and macSaveError, so the operator can tell a refused value from a
// declined or failed save.
const String MenuTexts::macInvalid("Invalid MAC address was not saved");
const String MenuTexts::scanUidCommand("scanUID");
const String MenuTexts::currentUidPrompt("Current UID: ");
const String MenuTexts::scanUidPrompt("Scan new UID now... ");
const String MenuTexts::scannedUidPrompt("Scanned UID is: ");
const String MenuTexts::uidSaved("UID successfully saved");
const String MenuTexts::uidNotSaved("UID was not saved");
const String MenuTexts::uidSaveError("ERROR: Could not save UID");
const String MenuTexts::uidInvalid("Invalid UID was not saved");
// The fields of the version screen are padded to 20 characters before the bracket. "Application
// Version" with 19 is the longest and sets the width; a longer name would mean padding all of them
// again.
const String MenuTexts::typeField("Type                [ ");
// A heading, not a field: it opens no bracket and takes no value. The same holds for
// fpgaRevisions.
const String MenuTexts::hardwareRevisions("Hardware Revisions:");
const String MenuTexts::mainBoardField("Main Board          [ ");
const String MenuTexts::extensionBoardField("Extension Board     [ ");
const String MenuTexts::fpgaRevisions("FPGA Firmware Revisions:");
const String MenuTexts::syncMuxField("Sync Multiplexer    [ ");
const String MenuTexts::dataMuxField("Data Multiplexer    [ ");
const String MenuTexts::dataLinkField("Data Link           [ ");
const String MenuTexts::kernelReleaseField("Kernel Release      [ ");
const String MenuTexts::applicationVersionField("Application Version [ ");
