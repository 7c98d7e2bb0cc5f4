// The change rule for the long-form changes that reach a switch over the
// network (DatabaseRightsNet, DatabaseDeleteServersNet): as ChangeRule,
// without its station row, so a station on a station-side port may not.
#pragma once

class UidPacket;

class NetChangeRule {
 public:
  static bool allows(const UidPacket& packet, const char* who);
};
