// PFZor: the packet factory (PF) of the switch (Zor).
// The single entry point of every received application packet: checks its
// length and source port, routes it by the family of its destination
// (forwarded unchanged to a station, a pod, another switch, the management
// application, the event sender or the SNMP agent; kept here; or dropped),
// builds the packet object of a kept packet, runs its receive action and
// deletes it or hands it on to replication.
//
// Called by the dispatch thread only, one message at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>

#include "matrixapp/base/PortNumbers.h"
#include "matrixapp/base/Uid.h"
#include "matrixapp/comms/MessageDispatcher.h"

class CommandRegistry;
class Packet;

class PFZor : public MessageDispatcher {
 public:
  // The factory start-up installed.
  static PFZor& instance();
  static PFZor* install(PFZor* factory);

  // Builds the packets `commands` names (which must outlive the factory).
  // The unit's own Uid is taken now: start-up builds the factory after the
  // identity is loaded.
  explicit PFZor(const CommandRegistry& commands);

  // `bytes` (which may be null) stay the caller's.
  void createPacket(size_t size, PortNumber port, const uint8_t* bytes);
  void dispatch(size_t size, PortNumber port, const uint8_t* bytes) override {
    createPacket(size, port, bytes);
  }

 private:
  enum class Route { LOCAL, DROP };

  bool lengthAccepted(size_t size, const uint8_t* bytes) const;
  bool sourcePortAccepted(PortNumber port) const;
  bool sourceFamilyTrusted(PortNumber port, const Uid& source) const;
  Route routeByDestination(size_t size, PortNumber port, const uint8_t* bytes);
  Route routeToSwitch(size_t size, const uint8_t* bytes, const Uid& dest, const Uid& source);
  Route routeToStation(size_t size, PortNumber port, const uint8_t* bytes, const Uid& dest,
                       const Uid& source);
  void forwardToConnectedStation(size_t size, PortNumber port, const uint8_t* bytes,
                                 const Uid& station, const Uid& source);
  // Another switch may reach the station: a pod's packet goes back the way
  // the station's last packet to a pod came, anything else to every other
  // switch on the station side.
  void forwardToStationBehindSwitch(size_t size, PortNumber port, const uint8_t* bytes,
                                    const Uid& station, const Uid& source);
  // False when the source is no pod or the station has no entry.
  bool forwardAlongStationsPath(size_t size, const uint8_t* bytes, const Uid& station,
                                const Uid& source);
  Route routeToPod(size_t size, PortNumber port, const uint8_t* bytes, const Uid& dest,
                   const Uid& source);
  // A pod's answers to the station go back through `port`.
  void rememberStationsPath(const Uid& station, PortNumber port);
  // Kept here (intercepted) or forwarded when the pod, in either form, is
  // connected to this switch; nothing when it is not.
  std::optional<Route> routeToConnectedPod(size_t size, const uint8_t* bytes, const Uid& dest);
  // To the first other switch on the pod side that reports the pod.
  void forwardToPodBehindSwitch(size_t size, PortNumber port, const uint8_t* bytes, const Uid& pod,
                                const Uid& source);
  void setLoginBypass(size_t size, PortNumber port, const uint8_t* bytes, const Uid& station,
                      const Uid& source);
  Route routeToManagement(size_t size, PortNumber port, const uint8_t* bytes, const Uid& source);
  void forwardToOtherStations(size_t size, PortNumber port, const uint8_t* bytes);
  void processLocally(size_t size, PortNumber port, const uint8_t* bytes);
  // Replication owns a packet its receive action marked from then on.
  void handOnToReplication(std::unique_ptr<Packet> packet, size_t size, const uint8_t* bytes);
  void forward(size_t size, PortNumber port, const uint8_t* bytes);

  const CommandRegistry& commands_;
  const Uid ownUid_;
  std::map<Uid, PortNumber> forwardingTable_;  // station -> port of its latest packet to a pod
};
