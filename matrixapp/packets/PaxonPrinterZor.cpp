/*
 * Prints a packet by rendering it to text first and then writing it as one diagnostic line. The
 * stream overload holds the checks for a null packet and for commands whose printing is turned
 * off.
 */
#include "matrixapp/packets/PaxonPrinterZor.h"

#include <iostream>
#include <sstream>

#include "matrixapp/base/Debug.h"
#include "matrixapp/base/Installed.h"
#include "matrixapp/packets/Packet.h"

PaxonPrinterZor& PaxonPrinterZor::instance() {
  return Installed<PaxonPrinterZor>::getOrDie("PaxonPrinterZor");
}

PaxonPrinterZor* PaxonPrinterZor::install(PaxonPrinterZor* printer) {
  return Installed<PaxonPrinterZor>::exchange(printer);
}

void PaxonPrinterZor::print(const Packet* packet) {
  std::ostringstream text;
  print(packet, text);
  std::string out = text.str();
  // Some classes end their line and others leave it open; dropping one newline makes both alike.
  if (!out.empty() && out.back() == '\n') out.pop_back();
  // A mask of 0 renders nothing, and then no line is written.
  if (!out.empty()) writeDiagLine(out);
}

void PaxonPrinterZor::print(const Packet* packet, std::ostream& out) {
  if (!packet) {
    out << " PaxonPrinterZor : Nothing to print null pointer\n";
    return;
  }
  uint32_t command = packet->type() & 0xFF;
  if (!PacketPrintMask::isPrintable(command)) {
    out << " PaxonPrinterZor : print turned off for this packet \n";
    return;
  }
  packet->print(out, PacketPrintMask::instance().mask());
}
