// PaxonPrinterZor: the switch's (Zor) printer of application packets (Paxon).
// Prints any packet object in readable form on standard output, the parts
// the PacketPrintMask selects. Built and installed by start-up; tests that
// print install their own. Keeps no state.
#pragma once

#include <ostream>

class Packet;

class PaxonPrinterZor {
 public:
  // The installed printer; a use before start-up installed it ends the
  // process.
  static PaxonPrinterZor& instance();
  // Installs `printer` (null uninstalls) and returns the one before; it
  // stays the caller's and must outlive every use.
  static PaxonPrinterZor* install(PaxonPrinterZor* printer);

  void print(const Packet* packet);
  // The same, to any stream.
  void print(const Packet* packet, std::ostream& out);
};
