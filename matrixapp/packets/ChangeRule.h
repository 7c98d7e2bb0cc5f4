// Who may change the unit's tables and settings, decided from a received
// packet: its sender's family, the port it came in on and, for packets that
// came over TCP, whether the peer's address is in the cluster list:
//   console menu and SNMP agent pipes      trusted as on the unit
//   a station on a station-side port       unless commissioning
//   over TCP, a station relayed or a switch  in the cluster list and not
//                                           commissioning
//   over TCP, anyone else (the management  in the cluster list, or while
//   software)                               commissioning
// Anything else, a TCP peer that is not known or an address of 0, may not.
//
// Reads the device database, the cluster list and the transmitter's TCP
// peers, each under its own lock; call it on the dispatch thread.
#pragma once

#include "matrixapp/base/PortNumbers.h"

class Uid;
class UidPacket;

class ChangeRule {
 public:
  // Whether the sender of `packet` (received on packet.port()) may change
  // what it asks to; a refusal for want of a known peer address is traced
  // under switch 1 as `who` " - Not processing packet from ip address not
  // on cluster list".
  static bool allows(const UidPacket& packet, const char* who);
  // The same for a packet from `source` received on `port`, before any
  // packet object is built.
  static bool allows(const Uid& source, PortNumber port, const char* who);
};
