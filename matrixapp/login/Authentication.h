// The switch's login service: the directory (LDAP) settings with their copy
// in the EEPROM and the resolver file written from them, the bypass list of
// stations whose next directory-only login is checked locally, and the login
// worker, a thread that takes the stations' logins off a queue of 32 one at a
// time, checks each (UserLogin) and answers it.
//
// Threads: the dispatch thread queues logins, changes and saves settings and
// adds bypass entries; the worker reads the settings and tests and clears
// bypass entries. `mutex_` guards the settings and the bypass list; it is
// never held while the EEPROM, the resolver file or the directory client is
// used, so a save waits for no login. The queue has its own lock.
//
// Lifetime: the process's one object (instance()) is built and installed by
// main and never freed; tests build their own and destroy it, which stops the worker
// after the login it is checking.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "matrixapp/base/Mutex.h"
#include "matrixapp/base/Uid.h"
#include "matrixapp/db/LdapChunk.h"
#include "matrixapp/db/LdapSearch.h"
#include "matrixapp/db/LdapServer.h"
#include "matrixapp/login/DnsServer.h"
#include "matrixapp/login/UserLogin.h"
#include "matrixapp/packets/system/LoginService.h"
#include "matrixapp/sync/ControllerQueue.h"
#include "matrixapp/sync/SimpleThread.h"

class PersistDB;

enum LoginMode : uint32_t { LOCAL_ONLY = 1, LDAP_ONLY = 2, LOCAL_LDAP = 3, LDAP_LOCAL = 4 };

class Authentication : public SimpleThread, public LoginService {
 public:
  static constexpr int32_t kQueueSize = 32;
  // Forwarded management packets add entries; this many at most wait.
  static constexpr size_t kMaxBypass = 256;
  static constexpr size_t kDnsServers = 3;
  static constexpr const char* kResolverFile = "/etc/resolv.conf";
  // The directory client's run-time limit (unit time) and its setting.
  static constexpr const char* kClientTimeoutSetting = "directory_login_timeout_ms";
  static constexpr long kDefaultClientTimeoutMs = 60000;

  // The object start-up installed; ZorApp::run loads its settings
  // (initialise()) and starts its thread at its step.
  static Authentication& instance();
  static Authentication* install(Authentication* service);

  // Default settings, empty bypass list, the thread not started. `users`
  // must outlive the object.
  explicit Authentication(PersistDB& users);
  // Stops the worker after the login it is checking.
  ~Authentication() override;

  // --- Stored settings ---------------------------------------------------
  // Loads the EEPROM block: valid settings are taken and the resolver file
  // rewritten (its result); an uninitialised block gets the current
  // settings written (the write's result). A failed read, or a block whose
  // texts hold a control character (which the setters refuse), leaves the
  // stored block and the settings alone and gives false.
  bool initialise();
  // Packs the settings, rewrites the resolver file (stopping the directory
  // daemon) and writes the block to the EEPROM; true when the write did.
  bool writeLocalParamsToEeprom();
  bool saveParams() { return writeLocalParamsToEeprom(); }
  // Defaults, then saveParams().
  bool resetParams();
  void readLocalParams(const LdapChunk& chunk);
  // "/etc/resolv.conf" from the DNS servers up to the first unset one, then
  // the directory daemon stopped so the next one reads it. True when the
  // file was written.
  bool writeDnsToFilesystem();

  // --- Settings (copies; none of the setters saves) ------------------------
  uint32_t getLoginMode() const;
  // False, nothing changed, outside 1..4.
  bool setLoginMode(uint32_t mode);
  bool isLoginLocalOnly() const { return getLoginMode() == LOCAL_ONLY; }
  bool isLoginLdapOnly() const { return getLoginMode() == LDAP_ONLY; }
  bool isLoginLocalLdap() const { return getLoginMode() == LOCAL_LDAP; }
  bool isLoginLdapLocal() const { return getLoginMode() == LDAP_LOCAL; }
  LdapServer getPrimary() const;
  LdapServer getSecondary() const;
  // False, nothing changed, when the domain name holds a control character
  // (it would end a request line of the directory protocol).
  bool setPrimary(const LdapServer& server);
  bool setSecondary(const LdapServer& server);
  bool existsSecondary() const;
  // Number 1..3; any other number means server 1.
  DnsServer getDnsServer(int number) const;
  void setDnsServer(int number, const DnsServer& server);
  LdapSearch getSearchParams() const;
  // False, nothing changed, when a text holds a control character.
  bool setSearchParams(const LdapSearch& search);

  // --- Bypass list ---------------------------------------------------------
  // Appends `station` (again when it is there); false when the list is full.
  bool setBypass(const Uid& station) override;
  bool ifBypass(const Uid& station) const;
  // Removes the first entry equal to `station`.
  void clearBypass(const Uid& station);

  // --- Logins --------------------------------------------------------------
  // Queues the login without waiting; false when 32 wait already.
  [[nodiscard]] bool queueLogin(const WideName& name, const WideName& password, const Uid& station,
                                PortNumber port) override;
  size_t queuedLogins() const { return queue_.size(); }
  PersistDB& users() const { return users_; }
  // The directory client's argument vector for one login, from one
  // consistent copy of the settings; values are passed unchanged.
  std::vector<std::string> createQueryString(const std::string& narrowName,
                                             const std::string& narrowPassword) const;
  // The client's run-time limit in unit milliseconds.
  static int clientTimeoutMs();

 private:
  struct Settings {
    uint32_t loginMode = LOCAL_ONLY;
    LdapServer primary;
    LdapServer secondary;
    std::array<DnsServer, kDnsServers> dns;
    LdapSearch search;
  };

  void run() override;
  Settings settings() const;
  void setDefaultParams();
  static LdapChunk packed(const Settings& settings);
  static void dumpChunk(const char* title, const LdapChunk& chunk);
  static void printProcessList();

  PersistDB& users_;
  ControllerQueueOf<UserLogin> queue_{kQueueSize};
  mutable Mutex mutex_;
  std::vector<Uid> bypass_ GUARDED_BY(mutex_);
  Settings settings_ GUARDED_BY(mutex_);
};
