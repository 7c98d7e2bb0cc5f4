/*
 * Drives station logins against a real matrixapp process and reads back the result byte. Settings
 * go into the process's EEPROM and folder first, then bringUp() starts the program, creates the
 * station and completes the ping exchange. The login calls use that station, so they need a
 * successful bringUp(). They share one path: sendLogin() builds and delivers the query, and
 * nextAnswer() waits for a response.
 */
#include "tests/matrixapp/MatrixAppLoginUnit.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <vector>

#include "sim/SimPackets.h"

namespace e2e {

const Bytes kUnitUid = {0x01, 0x1A, 0x0E, 0x00, 0x00, 0x25, 0x20, 0x10};

namespace {

constexpr uint8_t kLoginQuery = 0x82;
constexpr uint8_t kLoginResponse = 0x83;
constexpr size_t kLoginResponseSize = 57;
constexpr size_t kResultOffset = 50;
constexpr size_t kLoginQueryTail = 6;  // bytes 80..85

// Where the EEPROM keeps the directory block's fields.
constexpr size_t kLoginModeAt = 1480;
constexpr size_t kQueryModeAt = 1481;
constexpr size_t kDnsAt = 1482;
constexpr size_t kPrimaryPortAt = 1494;
constexpr size_t kSecondaryPortAt = 1497;
constexpr size_t kPrimaryNameAt = 1520;
constexpr size_t kSecondaryNameAt = 1600;
constexpr size_t kSearchDnAt = 1680;
constexpr size_t kSearchPasswordAt = 1450;
constexpr size_t kSearchBaseAt = 1800;
constexpr size_t kUidMaskAt = 1880;

// Pads with zeros to the exact width; longer text is cut, and text of exactly that width has no
// terminating zero.
Bytes field(const std::string& text, size_t width) {
  Bytes bytes(text.begin(), text.end());
  bytes.resize(width, 0);
  return bytes;
}

}  // namespace

LoginUnit::LoginUnit(const char* timeScale, const char* clientTimeoutMs)
    : app_(std::make_unique<MatrixAppProcess>(std::initializer_list<MatrixAppProcess::Setting>{
          {"server_ports", "16"},
          {"station_ports", "16"},
          {"time_scale", timeScale},
          {"directory_login_timeout_ms", clientTimeoutMs}})) {
  // Written before any start because sendLogin() addresses its queries to this Uid.
  app_->writeEeprom(eeprom::kUid, kUnitUid);
}

LoginUnit::~LoginUnit() = default;

void LoginUnit::storeDirectorySettings(uint8_t loginMode, const std::string& host, uint16_t port,
                                       const DirectorySearch& search) {
  MatrixAppProcess& app = *app_;
  // One write fills two neighbouring bytes: the login mode at 1480 and the query mode at 1481.
  app.writeEeprom(kLoginModeAt, {loginMode, search.queryMode});
  app.writeEeprom(kDnsAt, Bytes(12, 0));
  // The port is stored high byte first: 389 becomes 0x01, 0x85.
  app.writeEeprom(kPrimaryPortAt, {static_cast<uint8_t>(port >> 8), static_cast<uint8_t>(port), 1});
  app.writeEeprom(kSecondaryPortAt, {0x01, 0x85, 1});
  app.writeEeprom(kPrimaryNameAt, field(host, 80));
  app.writeEeprom(kSecondaryNameAt, field("", 80));
  app.writeEeprom(kSearchDnAt, field(search.dn, 120));
  app.writeEeprom(kSearchPasswordAt, field(search.password, 30));
  app.writeEeprom(kSearchBaseAt, field(search.base, 80));
  app.writeEeprom(kUidMaskAt, field(search.uidMask, 60));
}

void LoginUnit::installClient(const std::string& script) {
  for (const char* folder : {"usr", "usr/bin"}) ::mkdir(app_->file(folder).c_str(), 0755);
  // Removing the old entry first matters if it is a symbolic link: opening it for writing would
  // change the link's target instead.
  const std::string client = app_->file("usr/bin/dirgatec");
  ::unlink(client.c_str());
  // The temporary stream closes at the end of this statement, so the script is completely written
  // before it is made executable.
  std::ofstream(client) << "#!/bin/sh\n" << script << "\n";
  ::chmod(client.c_str(), 0755);
}

void LoginUnit::setEveryDebugSwitch() {
  Bytes block(eeprom::kDebugBlockSize, 1);
  block[0] = eeprom::kDebugMarker;
  for (size_t n : {13, 14, 15}) block[n] = 0;  // test servers: 1023 made-up pods
  app_->writeEeprom(eeprom::kDebugBlock, block);
}

bool LoginUnit::bringUp() {
  if (!app_->start() || !app_->waitUntilUp(20000)) return false;
  station_ = std::make_unique<sim::SimUserStation>(app_->folder(), kStationPort);
  // The order matters: the ping must be acknowledged, then the echo and the switch's own ping must
  // arrive; the first failure ends the chain.
  return station_->plugIn() && station_->deliver(sim::devicePing()) == BdtpAckCode::AckOk &&
         station_->waitFor(sim::command::kDeviceEcho) &&
         station_->waitFor(sim::command::kDevicePing);
}

int LoginUnit::login(const std::string& name, const std::string& password) {
  return loginRaw(sim::nameField(name), sim::nameField(password));
}

int LoginUnit::loginRaw(const Bytes& nameField, const Bytes& passwordField) {
  return sendLogin(nameField, passwordField) ? nextAnswer() : -1;
}

bool LoginUnit::queueLogin(const std::string& name, const std::string& password) {
  return sendLogin(sim::nameField(name), sim::nameField(password));
}

// With two 30-byte fields the tail brings the data to 66 bytes, which after the 20-byte header
// fills bytes 20..85.
bool LoginUnit::sendLogin(const Bytes& nameField, const Bytes& passwordField) {
  Bytes fields = nameField;
  fields.insert(fields.end(), passwordField.begin(), passwordField.end());
  fields.resize(fields.size() + kLoginQueryTail, 0);
  return station_->deliver(sim::addressedPacket(kLoginQuery, kUnitUid, station_->uid(), fields)) ==
         BdtpAckCode::AckOk;
}

int LoginUnit::nextAnswer() {
  const std::optional<Bytes> answer = station_->waitFor(kLoginResponse, {}, kAnswerMs);
  if (!answer || answer->size() != kLoginResponseSize) return -1;
  // The byte widens to 0..255, so a real result can't be mistaken for -1.
  return (*answer)[kResultOffset];
}

}  // namespace e2e
