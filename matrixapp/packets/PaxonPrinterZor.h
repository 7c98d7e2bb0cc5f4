// PaxonPrinterZor: the switch's (Zor) printer of application packets (Paxon).
// Prints any packet object in readable form on standard output, the parts
// the PacketPrintMask selects.
#pragma once

#include <ostream>

class Packet;

class PaxonPrinterZor {
 public:
  static PaxonPrinterZor& instance();
  void print(const Packet* packet);
  // The same, to any stream.
  void print(const Packet* packet, std::ostream& out);

 private:
  PaxonPrinterZor() = default;
};
