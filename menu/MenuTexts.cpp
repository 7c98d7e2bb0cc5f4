#include "menu/MenuTexts.h"

using classlib::String;

// In the order of the groups; the order of construction is this order.

const String MenuTexts::exitLabel("Exit");
const String MenuTexts::exitCommand("0");

const String MenuTexts::yes("yes");
const String MenuTexts::no("no");
const String MenuTexts::y("y");
const String MenuTexts::n("n");
const String MenuTexts::continuePrompt("Continue? [YES/NO] -> ");

const String MenuTexts::mainMenuSubtitle("Main Menu");
const String MenuTexts::passwordLabel("Set/Change Password");
const String MenuTexts::passwordCommand("3");

const String MenuTexts::revisionSubtitle("Serial Menu Revision");
const String MenuTexts::revisionInformation("Serial Menu Version :: ");
const String MenuTexts::revisionContinueCommand("x");

const String MenuTexts::passwordSubtitle("Set/Change Password Menu");
const String MenuTexts::passwordNotes(
    "NOTES:\n"
    " * Entering a password enables security\n"
    " * Entering a blank password disables security\n"
    " * Lost passwords CANNOT be recovered!");
const String MenuTexts::currentPasswordPrompt("Enter current password -> ");
const String MenuTexts::newPasswordPrompt("Enter new password   -> ");
const String MenuTexts::reenterPasswordPrompt("Reenter new password -> ");
const String MenuTexts::incorrectPassword("Incorrect password");
const String MenuTexts::passwordsDoNotMatch("Passwords do not match");
const String MenuTexts::passwordNotWritten("Failed to write password");
const String MenuTexts::passwordFileNotWritten(
    "Failed to write password. Access of system files is denied.");
