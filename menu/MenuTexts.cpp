#include "menu/MenuTexts.h"

using classlib::String;

// In the order of the groups; the order of construction is this order.

const String MenuTexts::exitLabel("Exit");
const String MenuTexts::exitCommand("0");

const String MenuTexts::mainMenuSubtitle("Main Menu");

const String MenuTexts::revisionSubtitle("Serial Menu Revision");
const String MenuTexts::revisionInformation("Serial Menu Version :: ");
const String MenuTexts::revisionContinueCommand("x");
