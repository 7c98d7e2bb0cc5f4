/*
 * Brings the unit up and then leaves the work to the threads it started. init() switches the links
 * off, loads debug switches, identity and device information from the hardware, and encodes the
 * system-information block from them. run() relies on that state: it starts routing, tables, login
 * and communications, scans both sides for devices and finally lights the power LED. UID and name
 * live in UnitIdentity, while the block stays here and is patched when the local or master address
 * changes.
 */
#include "matrixapp/app/ZorApp.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "matrixapp/app/DebugSwitchReloader.h"
#include "matrixapp/app/UnitDrivers.h"
#include "matrixapp/base/Debug.h"
#include "matrixapp/base/Installed.h"
#include "matrixapp/base/UnitIdentity.h"
#include "matrixapp/comms/CommsController.h"
#include "matrixapp/comms/Transmitter.h"
#include "matrixapp/db/ConfigIdFilter.h"
#include "matrixapp/db/DynamicDB.h"
#include "matrixapp/db/EepromHandler.h"
#include "matrixapp/db/PersistDB.h"
#include "matrixapp/db/SystemInformation.h"
#include "matrixapp/login/Authentication.h"
#include "matrixapp/switching/DeviceDiscovery.h"
#include "matrixapp/switching/LedHandler.h"
#include "matrixapp/switching/PortScanner.h"
#include "matrixapp/switching/RouteHandler.h"
#include "matrixapp/switching/SwitchHandler.h"
#include "platform/Env.h"

ZorApp& ZorApp::instance() { return Installed<ZorApp>::getOrDie("ZorApp"); }

ZorApp* ZorApp::install(ZorApp* app) { return Installed<ZorApp>::exchange(app); }

Uid ZorApp::uid() const { return UnitIdentity::instance().uid(); }

WideName ZorApp::systemName() const { return UnitIdentity::instance().systemName(); }

void ZorApp::setIdentity(const Uid& uid, const WideName& name) {
  UnitIdentity::instance().set(uid, name);
}

// Runs at start-up and again in the reloading thread after SIGUSR1. It only adds switches: one
// that is already on stays on when its EEPROM byte is zero, and only a missing marker clears them
// all.
bool ZorApp::initDebugSwitches() {
  EepromHandler& eeprom = EepromHandler::instance();
  uint8_t block[EepromHandler::kDebugBlockSize];
  if (!eeprom.readDebugSwitches(block)) {
    Diag() << "ZorApp::failed to read debug switches";
    return false;
  }
  if (block[0] != EepromHandler::kDebugBlockMarker) {
    Debug::instance().clearSwitches();
    eeprom.setDebugSwitch(0);
    return true;
  }
  Diag() << "ZorApp::initDebugSwitches - Debug Set";
  // Byte 0 is the marker, so switch numbers start at 1 and serve directly as the index.
  for (uint32_t n = 1; n <= EepromHandler::kHighestDebugSwitch; ++n) {
    if (block[n] == 0) continue;
    Diag() << "ZorApp::initDebugSwitches() - About to set Debug 0x" << std::uppercase << std::hex
           << n;
    Debug::instance().addSwitch(n);
  }
  return true;
}

bool ZorApp::writeDebugSwitch(int n) { return EepromHandler::instance().setDebugSwitch(n); }

// ---- start-up -------------------------------------------------------------

namespace {

constexpr int kFullUnitStations = 16;
constexpr int kFourPortUnit = 4;

void critical(const char* text) { DIAG_IF(CRITICAL_ERRORS) << text; }

}  // namespace

bool ZorApp::init() {
  // The links stay off until doInitialScans() turns them on, one side after the other.
  setLUMOComms(false, false);
  installSignalHandlers();
  platform::env().runCommand({"date"}, 10000);
  DIAG_IF(INITIALIZATION) << "ZorApp::init() : pid = " << getpid();
  EepromHandler::instance().loadCounters();  // the first EEPROM access of start-up
  initDebugSwitches();
  DebugSwitchReloader::instance().start();
  // Identity and device information must both be loaded before buildSysInfoBlock(), which encodes
  // the UID and the port counts.
  loadIdentity();
  readDeviceInfo();
  clearMatrixOutputs();
  snmpAgentRunning_ = false;
  // A four-port unit is a small unit too: 4 differs from 16, so both flags are set.
  smallUnit_ = getTotalNumKivSidePorts() != kFullUnitStations;
  fourPortUnit_ = getTotalNumKivSidePorts() == kFourPortUnit;
  buildSysInfoBlock();
  if (Debug::on(INITIALIZATION)) printBanner();
  return true;
}

void ZorApp::installSignalHandlers() {
  // The flags are zero, so without SA_RESTART a blocking system call that SIGUSR1 interrupts may
  // end with EINTR.
  struct sigaction action {};
  action.sa_handler = &ZorApp::debugSignalHandler;
  sigemptyset(&action.sa_mask);
  sigaction(SIGSEGV, &action, nullptr);
  sigaction(SIGUSR1, &action, nullptr);
}

void ZorApp::debugSignalHandler(int signalNumber) {
  if (signalNumber == SIGUSR1) {
    // Only wakes the reloading thread: no locks or EEPROM access here.
    DebugSwitchReloader::signalReceived(signalNumber);
    return;
  }
  Diag() << "debugSignalHandler() - Signal num " << signalNumber << " caught for PID: " << getpid();
  if (signalNumber == SIGSEGV) {
    EepromHandler::instance().incrementCounter(EepromHandler::RESPAWN_COUNTER);
    platform::env().runCommand({"reboot"}, 10000);
    // Returning would run the faulting instruction again. _exit also skips the destructors and
    // exit handlers, which could stumble over damaged state.
    _exit(0);
  }
}

// Only reports and changes nothing. It tells an unreadable EEPROM from one with a bad UID, and
// keeps quiet about a UID that is valid or all 0xFF.
void ZorApp::reportUnusableEeprom() {
  uint8_t bytes[Uid::kSize];
  if (!EepromHandler::instance().readBytes(EepromHandler::SYSTEM_UID, sizeof bytes, bytes)) {
    Diag() << "ZorApp::init() - the EEPROM cannot be read (cut short?): running with the empty "
              "UID and name and no debug switches";
    return;
  }
  const bool blank = std::all_of(bytes, bytes + sizeof bytes, [](uint8_t b) { return b == 0xFF; });
  if (blank || Uid(bytes).isValid()) return;  // a new unit, or a sound one
  // The field width holds for one output only, so it is set again for each byte; 0x0A comes out as
  // "0A". Each byte has a blank before it, and substr(1) drops the first.
  std::ostringstream stored;
  for (uint8_t b : bytes)
    stored << ' ' << std::uppercase << std::hex << std::setw(2) << std::setfill('0') << unsigned{b};
  Diag() << "ZorApp::init() - the EEPROM holds no valid UID (" << stored.str().substr(1)
         << "): running with the empty UID";
}

// Gives a unit without a name the hexadecimal form of its UID. When the name cannot be read,
// nothing is written.
bool ZorApp::loadIdentity() {
  reportUnusableEeprom();
  EepromHandler& eeprom = EepromHandler::instance();
  const Uid uid = eeprom.readSystemUid();
  uint8_t first[4] = {0, 0, 0, 0};
  bool readable = eeprom.readSystemNameBytes(first, 4);
  const uint8_t blank[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  const uint8_t derived[4] = {0x00, 0x46, 0x00, 0x46};  // "FF"
  // Only four bytes, two characters, are compared, so any stored name that begins with "FF" is
  // replaced by the UID as well.
  if (readable && (std::memcmp(first, blank, 4) == 0 || std::memcmp(first, derived, 4) == 0)) {
    WideName name;
    uid.toHexName(name);
    DIAG_IF(INITIALIZATION) << "ZorApp::init() - System Name is not yet initialised "
                            << "setting it to the UID [" << name << "]";
    eeprom.writeSystemName(name);
  }
  // The name is read again so that one just written takes effect in this run.
  setIdentity(uid, eeprom.readSystemName());
  return true;
}

bool ZorApp::writeUid(const Uid& uid) { return EepromHandler::instance().writeSystemUid(uid); }

// The running name changes first and stays changed even if the EEPROM write fails; the result
// speaks of the write alone.
bool ZorApp::setSystemName(const WideName& name) {
  UnitIdentity::instance().setSystemName(name);
  return EepromHandler::instance().writeSystemName(name);
}

bool ZorApp::readDeviceInfo() { return UnitDrivers::readDeviceInfo(deviceInfo_); }

bool ZorApp::setLUMOComms(bool on, bool userSideToo) {
  return UnitDrivers::setLinks(on, userSideToo);
}

bool ZorApp::isFpgaLoaded() { return UnitDrivers::isFpgaLoaded(); }

bool ZorApp::rebootSystem() {
  DIAG_IF(SNMP) << "ZorApp::rebootSystem() - sleep for 2 seconds first";
  platform::env().sleepMs(2000);
  return UnitDrivers::reboot();
}

bool ZorApp::isSnmpEnabled() { return EepromHandler::instance().isSnmpEnabled(); }

bool ZorApp::startSnmpAgent() {
  bool verbose = Debug::on(SNMP);
  snmpAgentRunning_ = true;
  // -C keeps snmpd from reading its default configuration files, so that only the one given with
  // -c counts, and -Lo sends its log to standard output.
  std::vector<std::string> argv = {"./usr/bin/snmpd", "-C", "-Lo"};
  if (verbose) argv.push_back("-Dqvt,snmpd");
  argv.insert(argv.end(), {"-c", "/etc/snmpd.conf"});
  if (platform::env().spawnCommand(argv) > 0 && verbose)
    Diag() << "ZorApp::startSnmpAgent() - started ok";
  return true;
}

bool ZorApp::stopSnmpAgent() {
  DIAG_IF(SNMP) << "ZorApp::stopSnmpAgent() - SnmpAgent not enabled";
  snmpAgentRunning_ = false;
  return false;
}

bool ZorApp::readConfigId(uint8_t (&id)[3]) { return EepromHandler::instance().readConfigId(id); }

void ZorApp::clearMatrixOutputs() {
  for (int i = 0; i < getTotalNumKivSidePorts(); ++i) SwitchHandler::instance().clearInput(i);
}

void ZorApp::buildSysInfoBlock() { sysInfoBlock_.build(deviceInfo_, fourPortUnit_, uid()); }

// The local address is looked up again on each call, so a change since start-up reaches the
// receiver. The destination needs room for the whole block, up to SysInfoBlock::kMaxSize bytes.
size_t ZorApp::getSysInfoBlock(uint8_t* destination) {
  sysInfoBlock_.fillLocalIpAddress();
  std::memcpy(destination, sysInfoBlock_.data(), sysInfoBlock_.length());
  return sysInfoBlock_.length();
}

void ZorApp::setSysInfoMasterAddress(uint32_t address) { sysInfoBlock_.setMasterAddress(address); }

void ZorApp::printBanner() {
  const std::string stars(52, '*');
  writeDiagLine(stars);
  Diag() << "Zor System Name : " << systemName();
  Diag() << "Zor System UID  : " << uid();
  hexDump(INITIALIZATION, sysInfoBlock_.data(), sysInfoBlock_.length());
  // The block is decoded again from its encoded bytes, so the banner shows what a receiver would
  // read from it.
  SystemInformation info;
  info.read(sysInfoBlock_.data(), static_cast<int32_t>(sysInfoBlock_.length()));
  std::ostringstream text;
  text << info;
  writeDiagLine(text.str());
  Diag() << "Respawn count      "
         << unsigned{EepromHandler::instance().counter(EepromHandler::RESPAWN_COUNTER)};
  writeDiagLine(stars);
}

void ZorApp::run() {
  startRouteHandler();
  PersistDB& persist = PersistDB::instance();
  // The UID and the listener are set before init(), so that a master address reported while the
  // tables load already reaches the block. The listener holds this object's pointer, so the object
  // must live as long as the listener can be called.
  persist.setLocalUid(uid());
  persist.setMasterAddressListener([this](uint32_t address) { setSysInfoMasterAddress(address); });
  persist.init();
  LedHandler::instance().lampTest(2);
  bool fpgaLoaded = isFpgaLoaded();
  if (!fpgaLoaded) critical("ZorApp::run() - FPGA failed to load ");
  (void)startAuthenticationDaemon();  // traced
  startCommunications();
  ConfigIdFilter::instance().getConfigId();
  // A unit without its FPGA still gets login and communications, but it stops here: no scans, no
  // SNMP agent and no power LED.
  if (!fpgaLoaded) blinkForever();
  doInitialScans();
  platform::Env& env = platform::env();
  env.sleepMs(4000);
  PortScanner::instance().startHotPlugHandler();
  env.sleepMs(10000);
  // A count of 0, the normal case, skips the imaginary servers and the ten seconds they add.
  if (const int servers = testServerCount()) createImaginaryServers(servers);
  if (isSnmpEnabled()) {
    startSnmpAgent();
  } else {
    DIAG_IF(SNMP) << "ZorApp::startSnmpAgent() - not enabled";
  }
  env.sleepMs(10000);
  // The hot-plug thread's next pass commits it to the board.
  LedHandler::instance().setPowerLed(true);
}

// Its thread decides the route requests the dispatch thread queues.
void ZorApp::startRouteHandler() { RouteHandler::instance().start(); }

// The worker is installed as the login service before any packet can
// arrive, and answers the logins that the dispatch thread queues.
bool ZorApp::startAuthenticationDaemon() {
  Authentication& auth = Authentication::instance();
  (void)auth.initialise();  // its failures are traced
  LoginService::install(&auth);
  const pthread_t id = auth.start();
  // The state after start() decides success; the id is printed only when the thread runs.
  const bool started = auth.state() == SimpleThread::RUNNING;
  if (Debug::on(LDAP)) {
    Diag line;
    line << " ZorApp::startAuthenticationDaemon()  -  Authentication Thread:";
    if (started)
      line << " is started on pid = (" << id << ")";
    else
      line << " failed to start (0)";
  }
  return started;
}

// main built the controller and installed it as the transmitter; its pipe
// servers, network ports and threads start here, at their step of start-up.
void ZorApp::startCommunications() {
  CommsController& comms = CommsController::instance();
  comms.open();
  comms.startupComms();
}

// Never returns. It holds only the calling thread, so the threads started earlier keep running.
void ZorApp::blinkForever() {
  for (;;) {
    LedHandler::instance().lampTest(4);
    platform::env().sleepMs(4000);
  }
}

// Each side's links come on before its scan; start-up waits for the
// devices found to be recorded with their names and information.
void ZorApp::doInitialScans() {
  DeviceDiscovery& discovery = DeviceDiscovery::instance();
  PortScanner& scanner = PortScanner::instance();
  // The flag covers both scans and both waits, and is cleared only when the second wait has ended,
  // whether or not all devices were complete.
  discovery.setInitialScan(true);
  setLUMOComms(true, false);
  platform::env().sleepMs(1);
  const int cipDevices = scanner.doInitialCipSideScan();
  waitForDevicesInitialized(cipDevices);
  setLUMOComms(true, true);
  const int kivDevices = scanner.doInitialKivSideScan();
  // The second wait counts the devices of both sides together: with 3 found on the first side and
  // 5 on the second it waits for 8.
  waitForDevicesInitialized((cipDevices + kivDevices) % 256);
  discovery.setInitialScan(false);
}

// The check comes before the sleep, so devices that are already complete cost no time. After 20
// misses of one second each start-up goes on without the missing ones.
void ZorApp::waitForDevicesInitialized(int count) {
  for (int i = 1; i <= 20; ++i) {
    if (DynamicDB::instance().isFullyInitialized(count)) {
      DIAG_IF(DISCOVERY) << "ZorApp::waitForDevicesInitialized() - got all Devices after " << i
                         << " secs ";
      return;
    }
    DIAG_IF(DISCOVERY) << "ZorApp::waitForDevicesInitialized() - still waiting after " << i
                       << " secs ";
    platform::env().sleepMs(1000);
  }
  DIAG_IF(DISCOVERY) << "ZorApp::run() - failed to get some of the " << count
                     << " Devices after 20 seconds ";
}

// ---- test-server mode ----------------------------------------------------------

int ZorApp::testServerCount() {
  // The later tests overwrite the earlier, so the largest count wins when several switches are on.
  int count = 0;
  if (Debug::on(SERVERS_127)) count = 127;
  if (Debug::on(SERVERS_511)) count = 511;
  if (Debug::on(SERVERS_1023)) count = 1023;
  return count;
}

// Puts the decimal digits into the two halves of a byte: 42 becomes 4 * 16 + 2 = 0x42, which reads
// as 42 in a hex dump. Values above 99 do not fit and give 0.
uint8_t ZorApp::toBcd(int value) {
  if (value <= 9) return static_cast<uint8_t>(value);
  if (value > 99) return 0;
  return static_cast<uint8_t>((value / 10) * 16 + value % 10);
}

WideName ZorApp::makeRandomName(std::minstd_rand& random) {
  static const char kCharacters[] =
      "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ -_.'a";
  // random() yields 1 to 2147483646, so the quotient stays below 1 and the result runs from 0 to
  // range - 1. A name thus has 1 to 15 characters, and scaled(67) stays inside the table.
  const auto scaled = [&random](int range) {
    return static_cast<int>(static_cast<double>(range) * static_cast<double>(random()) /
                            2147483647.0);
  };
  const int length = std::min(scaled(15) + 1, 15);
  std::string name;
  for (int i = 0; i < length; ++i) name += kCharacters[scaled(67)];
  return WideName(name);
}

// Pods that the switch on port 129 would reach, for trying out stations and
// the management software with many servers.
void ZorApp::createImaginaryServers(int count) {
  Diag() << "ZorApp::init() -  creating imaginaryServers [" << count << "]";
  // Seeded with the time, so the names differ between runs while the UIDs stay the same.
  std::minstd_rand random(static_cast<std::minstd_rand::result_type>(platform::env().nowMs()));
  for (int i = 0; i < count; ++i) {
    // The index fills two UID bytes as decimal digits, which keeps the UIDs distinct: server 1022
    // gets 0x10 and 0x22.
    const Uid uid(0x01, 0x1A, 0x0E, 0x00, toBcd(i / 100), toBcd(i % 100), 0x10, 0x10);
    const WideName name = makeRandomName(random);
    Diag() << "iServer Num [" << i << "] Uid " << uid << " Name [" << name << "]";
    DeviceDiscovery::instance().remoteCipConnected(kFirstServerPort, uid, name, 1);
  }
  platform::env().sleepMs(10000);
}
