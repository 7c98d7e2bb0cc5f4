// matrixapp: the switch's main application. Builds the application's
// objects in start-up order, installs each before anything can reach it and
// brings the unit up; the work goes on in the service threads while the main
// thread waits for the end (a thread that ended would make the process look
// dead to tools that watch it). Nothing built here is ever freed.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "matrixapp/app/AuthenticationSettings.h"
#include "matrixapp/app/DebugSwitchReloader.h"
#include "matrixapp/app/InstanceLock.h"
#include "matrixapp/app/ZorApp.h"
#include "matrixapp/base/UnitClock.h"
#include "matrixapp/base/UnitIdentity.h"
#include "matrixapp/comms/CommsController.h"
#include "matrixapp/comms/EventManager.h"
#include "matrixapp/db/ConfigIdFilter.h"
#include "matrixapp/db/DynamicDB.h"
#include "matrixapp/db/EepromHandler.h"
#include "matrixapp/db/FlashHandler.h"
#include "matrixapp/db/PersistDB.h"
#include "matrixapp/link/DeviceComms.h"
#include "matrixapp/link/DiInterface.h"
#include "matrixapp/link/PortConnectivity.h"
#include "matrixapp/login/Authentication.h"
#include "matrixapp/net/IpAddr.h"
#include "matrixapp/net/SyncKeepAlive.h"
#include "matrixapp/packets/CommandRegistry.h"
#include "matrixapp/packets/PFZor.h"
#include "matrixapp/packets/PaxonHandlerZor.h"
#include "matrixapp/packets/PaxonPrinterZor.h"
#include "matrixapp/packets/configure/ConfigurePackets.h"
#include "matrixapp/packets/control/ControlPackets.h"
#include "matrixapp/packets/database/DatabasePackets.h"
#include "matrixapp/packets/devicelink/DeviceLinkPackets.h"
#include "matrixapp/packets/event/EventPackets.h"
#include "matrixapp/packets/peripheral/PeripheralPackets.h"
#include "matrixapp/packets/rights/RightsPackets.h"
#include "matrixapp/packets/route/RoutePackets.h"
#include "matrixapp/packets/status/StatusPackets.h"
#include "matrixapp/packets/system/SystemPackets.h"
#include "matrixapp/packets/update/UpdatePackets.h"
#include "matrixapp/packets/user/UserPackets.h"
#include "matrixapp/replication/ReplicationManager.h"
#include "matrixapp/switching/CommsLinkStatus.h"
#include "matrixapp/switching/DeviceDiscovery.h"
#include "matrixapp/switching/LedHandler.h"
#include "matrixapp/switching/PortScanner.h"
#include "matrixapp/switching/RouteHandler.h"
#include "matrixapp/switching/SwitchHandler.h"
#include "matrixapp/switching/SystemInfoData.h"
#include "matrixapp/update/CipUpdateHandler.h"
#include "matrixapp/update/CipUpdateUnitServices.h"
#include "matrixapp/update/DefaultUpdateModule.h"
#include "matrixapp/update/KivUpdateHandler.h"
#include "matrixapp/update/UpdateHandler.h"

// The services main builds, in this order (each installed as X::instance()
// or handed to the objects that use it):
//   DeviceComms         the board locks of the link and crosspoint devices
//   SwitchHandler       the crosspoint
//   IpAddr              the addresses of the Ethernet interface
//   SystemInfoData      the reader of the unit's system-information file
//   EepromHandler       the configuration EEPROM (init() reads its counters)
//   UnitIdentity        the unit's Uid and name (init() loads them)
//   DebugSwitchReloader re-reads the debug switches on SIGUSR1 (init() starts it)
//   ZorApp              the application object: identity, port counts, the
//                       start-up steps; also UnitControl
//   FlashHandler        the flash device's table area
//   PersistDB           the tables in flash (run() loads them at its step)
//   Authentication      the login service (LoginService once run() starts it)
//   AuthenticationSettings  the directory settings (DirectorySettings)
//   DynamicDB           the live device database
//   ConfigIdFilter      the cluster's tag on UDP datagrams
//   DiInterface         the lock of the device-information driver
//   PortConnectivity    the drivers' port connectivity readings
//   LedHandler          the port and power LEDs
//   PortScanner         the port scanner (its hot-plug thread starts in run())
//   CommsLinkStatus     what discovery and routes tell the links about ports
//   RouteHandler        the route decisions (RouteActions; thread in run())
//   PaxonPrinterZor     the packet printer
//   PaxonHandlerZor     the sender facade (every family's XxxSends)
//   DeviceDiscovery     device discovery (DeviceReports, RemoteCipEvents)
//   CommandRegistry     every packet family's classes
//   PFZor               the packet factory
//   UpdateHandler       updates of stations and pods (UpdateActions)
//   ReplicationManager  replication to the cluster's peers (ReplicationControl)
//   EventManager        the event sender (thread in run())
//   SyncKeepAlive       the commissioning keep-alive (thread while commissioning)
//   CommsController     the communications controller (Transmitter; opened in run())
// Not built here: the platform (platform::env()) and the diagnostic switches
// (Debug, PacketPrintMask), which work before main and in signal handlers.
int main() {
  // Before anything touches the unit's devices or files.
  const std::string refusal = InstanceLock::take();
  if (!refusal.empty()) {
    std::fprintf(stderr, "%s\n", refusal.c_str());
    return 1;
  }
  // The unit's devices: the board locks, the crosspoint and the Ethernet
  // addresses, which the application object uses from init() on.
  DeviceComms::install(new DeviceComms);
  SwitchHandler::install(new SwitchHandler);
  IpAddr::install(new IpAddr);
  SystemInfoData::install(new SystemInfoData);  // the unit's system-information file
  EepromHandler::install(new EepromHandler);    // init() reads it first
  // What init() loads the identity into and starts for SIGUSR1.
  UnitIdentity::install(new UnitIdentity);
  DebugSwitchReloader::install(new DebugSwitchReloader);
  // The application object reads the identity and the port counts that the
  // objects after it are built for.
  auto* app = new ZorApp;
  ZorApp::install(app);
  UnitControl::install(app);  // the control packet starts the SNMP agent and reboots
  // The tables in flash, read at run()'s step PersistDB::init.
  FlashHandler::install(new FlashHandler);
  auto* tables = new PersistDB;
  PersistDB::install(tables);
  // The login service; run() loads its settings and starts its worker.
  Authentication::install(new Authentication(*tables));
  DirectorySettings::install(new AuthenticationSettings);  // read and set by ConfigureNet
  app->init();

  auto* db = new DynamicDB(app->getTotalNumKivSidePorts(), app->getTotalNumCipSidePorts());
  DynamicDB::install(db);
  ConfigIdFilter::install(new ConfigIdFilter);  // tags the datagrams from run()'s communications on

  // The port scanner and discovery report to each other; the receive
  // actions report devices to discovery, which takes the routes over lost
  // links down through the route handler (whose thread run() starts). Both
  // tell the communications controller about ports through one link status.
  DiInterface::install(new DiInterface);  // the readings' driver lock
  auto* connectivity = new PortConnectivity;
  PortConnectivity::install(connectivity);
  auto* leds = new LedHandler;  // reads the LED board's layout
  LedHandler::install(leds);
  auto* scanner = new PortScanner(app->getTotalNumKivSidePorts(), app->getTotalNumCipSidePorts(),
                                  *connectivity, *leds);
  PortScanner::install(scanner);
  auto* links = new CommsLinkStatus;
  auto* routes = new RouteHandler(*db, SwitchHandler::instance(), EepromHandler::instance(),
                                  UnitClock::platform(), *links);
  RouteHandler::install(routes);
  PaxonPrinterZor::install(new PaxonPrinterZor);
  // The sender facade carries the unit's own block list in its identity
  // answers; discovery is its first user.
  auto* sender = new PaxonHandlerZor([app] {
    std::vector<uint8_t> block(ZorApp::kSysInfoBlockSize, 0);
    block.resize(app->getSysInfoBlock(block.data()));
    return block;
  });
  PaxonHandlerZor::install(sender);
  auto* discovery = new DeviceDiscovery(*db, *scanner, *links, *routes, *sender);
  DeviceDiscovery::install(discovery);
  DeviceReports::install(discovery);
  RemoteCipEvents::install(discovery);
  scanner->setEvents(discovery);

  // Packet families register their classes here.
  auto* commands = new CommandRegistry;
  registerDeviceLinkPackets(*commands);
  registerStatusPackets(*commands);
  registerPeripheralPackets(*commands);
  registerSystemPackets(*commands);
  registerConfigurePackets(*commands);
  registerControlPackets(*commands);
  registerEventPackets(*commands);
  registerRoutePackets(*commands);
  registerDatabasePackets(*commands);
  registerUserPackets(*commands);
  registerRightsPackets(*commands);
  registerUpdatePackets(*commands);
  auto* factory = new PFZor(*commands);
  PFZor::install(factory);
  // Route packets go to the route handler.
  RouteActions::install(routes);
  // Update packets and the Control packet's file-transfer requests go to
  // the update coordinator, which offers a start to the per-kind handlers.
  auto* kivUpdates =
      new KivUpdateHandler(app->getTotalNumKivSidePorts(), *discovery, *new DefaultUpdateModule);
  auto* cipUpdates = new CipUpdateHandler(app->getTotalNumCipSidePorts(),
                                          *new CipUpdateUnitServices, UnitClock::platform());
  auto* updates = new UpdateHandler(UnitClock::platform(), {cipUpdates, kivUpdates});
  UpdateActions::install(updates);
  // Packets marked for replication go to the cluster's peers. Its daemon
  // reads the cluster list first, so it starts with the communications,
  // after run() has loaded the tables.
  auto* replication = new ReplicationManager();
  ReplicationControl::install(replication);

  // The communications: every transport's packets go to the factory, and
  // everything sent leaves through the controller. run() opens it and
  // starts its threads with the event sender's; the keep-alive's thread
  // starts while the unit is commissioned.
  EventManager::install(new EventManager);
  SyncKeepAlive::install(new SyncKeepAlive);
  CommsController::Wiring wiring;
  wiring.dispatcher = factory;
  wiring.snmpAgent = app;
  wiring.startReplication = [replication] { replication->startDaemon(); };
  auto* comms = new CommsController(app->getTotalNumKivSidePorts(), app->getTotalNumCipSidePorts(),
                                    std::move(wiring));
  CommsController::install(comms);
  Transmitter::install(comms);

  // Tables, LEDs and the communications controller, then the devices.
  app->run();
  for (;;) pause();  // the process ends by a signal
}
