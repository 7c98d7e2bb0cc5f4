// Test helper for packet families: a simulated unit of 16 station and 16
// server ports with a device database and flash tables of its own (not
// loaded: tables().persist().init() reads them), the unit's identity
// kOwnUid with the unit's other own services (UnitServices), a transmitter
// that records what is sent, the sender facade and packet printer, device
// reports into the database (no discovery), replication as a unit without
// peers, and a packet factory that builds the classes of the families given.
// Received packets go through the whole factory, as the dispatch thread
// hands them over.
//
//   FactoryUnit unit({registerDeviceLinkPackets});
//   unit.receive({0x70, 0x70, 0x01, 0x70}, 3);
//   EXPECT_EQ(unit.sent.sentOn(3).size(), 2u);
#pragma once

#include <initializer_list>

#include "matrixapp/db/DynamicDB.h"
#include "matrixapp/link/PortConnectivity.h"
#include "matrixapp/net/IpAddr.h"
#include "matrixapp/packets/CommandRegistry.h"
#include "matrixapp/packets/PFZor.h"
#include "matrixapp/packets/PaxonHandlerZor.h"
#include "matrixapp/packets/PaxonPrinterZor.h"
#include "matrixapp/packets/database/ReplicationControl.h"
#include "matrixapp/packets/devicelink/DatabaseDeviceReports.h"
#include "matrixapp/testing/CaptureTransmitter.h"
#include "matrixapp/testing/InstalledTables.h"
#include "matrixapp/testing/PacketBuilders.h"
#include "matrixapp/testing/ScopedInstall.h"
#include "matrixapp/testing/UnitServices.h"
#include "platform/TestUnit.h"

class FactoryUnit {
 public:
  using Family = void (*)(CommandRegistry&);
  static constexpr int kStationPorts = 16;
  static constexpr int kServerPorts = 16;

  inline static const Uid kOwnUid{0x01, 0x1A, 0x0E, 0x00, 0x00, 0x01, 0x20, 0x10};

  explicit FactoryUnit(std::initializer_list<Family> families)
      : unit_({{"server_ports", "16"}, {"station_ports", "16"}}),
        commands_(registered(families)),
        factory_(commands_) {}

  void receive(const Bytes& bytes, PortNumber port) {
    factory_.createPacket(bytes.size(), port, bytes.data());
  }

  platform::TestUnit& unit() { return unit_; }
  DynamicDB& db() { return db_; }
  InstalledTables& tables() { return tables_; }

  CaptureTransmitter sent;

 private:
  static CommandRegistry registered(std::initializer_list<Family> families) {
    CommandRegistry commands;
    for (Family family : families) family(commands);
    return commands;
  }

  platform::TestUnit unit_;
  DynamicDB db_{kStationPorts, kServerPorts};
  ScopedInstall<DynamicDB> installedDb_{&db_};
  InstalledTables tables_;
  ScopedInstall<Transmitter> installedTransmitter_{&sent};
  InstalledObject<IpAddr> ipAddr_;
  InstalledObject<PortConnectivity> connectivity_;
  InstalledObject<PaxonHandlerZor> sender_;
  InstalledObject<PaxonPrinterZor> printer_;
  DatabaseDeviceReports reports_;
  ScopedInstall<DeviceReports> installedReports_{&reports_};
  InstalledObject<ReplicationControl> replication_;  // a unit without peers
  // Installed before the factory takes the own Uid.
  UnitServices services_{kOwnUid, WideName("switch")};
  CommandRegistry commands_;
  PFZor factory_;
};
