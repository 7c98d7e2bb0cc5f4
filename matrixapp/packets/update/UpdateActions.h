// What the update packets' receive actions ask of the update coordinator,
// which lives in a higher layer and installs itself here at start-up.
//
// Called on the dispatch thread with the received packet; the coordinator
// answers through the sender facade itself.
#pragma once

class Packet;
class UidPacket;

class UpdateActions {
 public:
  virtual ~UpdateActions() = default;

  // The one installed; null (with a line under switch 1 naming `who`, the
  // receive action that would have called it) when none is.
  static UpdateActions* handler(const char* who);
  // Installs `actions` (null uninstalls) and returns the one before; it
  // stays the caller's and must outlive every use.
  static UpdateActions* install(UpdateActions* actions);

  // Hands `packet` (a Control START or STOP FTP SERVER, a SoftwareUpdateStatus
  // GET, a SoftwareUpgrade for a station or a pod or from a pod, any
  // SoftwareUpdateMultipleNet, a TransferSend) to the update cycle. False
  // only when the coordinator's state is corrupt.
  [[nodiscard]] virtual bool handle(const Packet& packet) = 0;
};

// Hands `packet` to the installed coordinator on behalf of receive action
// `who`; false when none is installed.
[[nodiscard]] bool handOverToUpdates(const Packet& packet, const char* who);

// Whether the sender of `request`, a request that may steer an update
// (start, cancel, status, results), passes the change rule; a refused one
// is answered REFUSE_INVALID, as a refused list start is, and nothing
// reaches the coordinator.
[[nodiscard]] bool mayAskUpdates(const UidPacket& request, const char* who);
