// End-to-end helper for logins: a real matrixapp on a unit of 16 + 16 ports
// with a station on port 1 that the switch knows, the directory settings
// written into the EEPROM before the start, and one login at a time from
// the station.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "sim/SimUserStation.h"
#include "tests/matrixapp/MatrixAppProcess.h"

namespace e2e {

constexpr const char* kDefaultAdminPassword = "%%%%%%";
constexpr int kOkUser = 0;
constexpr int kOkAdmin = 1;
constexpr int kFailPassword = 2;
constexpr int kFailBusy = 3;
constexpr int kFailAccess = 4;
constexpr int kOkUserDirectory = 5;
constexpr uint8_t kDirectoryOnly = 2;
constexpr uint8_t kDirectoryFirst = 4;
extern const Bytes kUnitUid;

struct DirectorySearch {
  std::string dn;
  std::string password;
  std::string base;
  std::string uidMask;
  uint8_t queryMode = 1;  // BASIC
};

class LoginUnit {
 public:
  static constexpr int kStationPort = 1;
  static constexpr int kAnswerMs = 10000;

  // Unit time at `timeScale`; the directory client may run for
  // `clientTimeoutMs` of unit time.
  explicit LoginUnit(const char* timeScale = MatrixAppProcess::kTimeScale,
                     const char* clientTimeoutMs = "60000");
  ~LoginUnit();

  MatrixAppProcess& app() { return *app_; }
  // Before the start: the directory block (plain LDAP at host:port).
  void storeDirectorySettings(uint8_t loginMode, const std::string& host, uint16_t port,
                              const DirectorySearch& search);
  // Before the start: a directory client that runs `script` (sh), in place
  // of the programs the unit would link in.
  void installClient(const std::string& script);
  // Before the start: every debug switch but the test-server ones.
  void setEveryDebugSwitch();
  // Starts the program and has the station announce itself.
  bool bringUp();

  // The result byte of the answer to the station's login; -1 when none.
  int login(const std::string& name, const std::string& password);
  // The same with the 30-byte name fields as given.
  int loginRaw(const Bytes& nameField, const Bytes& passwordField);
  // Only sends the login; false when the switch did not take it.
  bool queueLogin(const std::string& name, const std::string& password);
  // The result byte of the next answer to a login; -1 when none came.
  int nextAnswer();

 private:
  bool sendLogin(const Bytes& nameField, const Bytes& passwordField);

  std::unique_ptr<MatrixAppProcess> app_;
  std::unique_ptr<sim::SimUserStation> station_;
};

}  // namespace e2e
