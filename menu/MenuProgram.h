// The console menu program from start to end: the single-instance check-in,
// the main menu (or, for the one argument "-c", only the restore of the
// administrator's account), the reporting of failures, the check-out.
// Every path ends with exit status 0; every end the program controls (a
// normal end, a failure, exit() from inside a menu, a signal that ends the
// session) puts the console's terminal settings back and removes the pid
// file.
//
// Messages, all on standard output:
//   another instance runs (as root): "Another instance of the console menu
//     is already in use." / "Only a single instance of the menu may be used
//     at any time."
//   check-in refused without root rights: "Malformed image file: Set UID/GID
//     flags missing for this application!"
//   any other check-in failure: "Failed to verify system status." / "Please
//     retry later, and reboot, if necessary."
//   a library exception in the session (the end of the console input
//     among them): an empty line, "The system does not respond. Please retry
//     later. " + the exception's text form; then the EEPROM recovery flag
//   any other exception: "unspecified C exception ! errno " + errno; then
//     the EEPROM recovery flag.
#pragma once

class MenuProgram {
 public:
  MenuProgram() = delete;

  static constexpr const char* kProgramName = "menu";
  static constexpr const char* kTitle = "Matrix Console";
  static constexpr const char* kRestoreOption = "-c";

  // The whole program; returns the exit status (always 0).
  static int main(int argc, char** argv);
  // Installed as the terminate handler: three lines, then exit status 0.
  static void terminateHandler();

 private:
  // False (after saying why) when the session must not start.
  static bool checkIn();
  // Reads the unit identifier, builds and runs the main menu, or only
  // restores the administrator's account; reports what ends them early.
  static void runSession(bool restoreOnly);
  // Adds the administrator's entry to the password file when it has none,
  // with the crypted password kept in the EEPROM (none when the EEPROM
  // holds no valid one). Prints nothing.
  static void restoreAdminAccount();
};
