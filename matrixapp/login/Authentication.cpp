/*
 * Holds the directory login settings in memory, moves them to and from the EEPROM block and the
 * resolver file, and works through queued logins on its own thread. Setters change memory alone; a
 * save packs a copy of the settings, rewrites the resolver file and then stores the block. Code
 * that needs several settings takes one copy through settings() and works on it with the mutex
 * released. The worker takes one login at a time from the queue and passes itself to it, so the
 * login can use the settings and the bypass list.
 */
#include "matrixapp/login/Authentication.h"

#include <fcntl.h>
#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "matrixapp/base/Debug.h"
#include "matrixapp/base/Installed.h"
#include "matrixapp/base/OutsideText.h"
#include "matrixapp/base/SecretMask.h"
#include "matrixapp/db/EepromHandler.h"
#include "matrixapp/db/PersistDB.h"
#include "matrixapp/login/DirectoryDaemon.h"
#include "platform/Env.h"

namespace {

constexpr int kProcessListTimeoutMs = 5000;
constexpr size_t kDumpBytesPerLine = 8;
constexpr size_t kDumpCharsPerLine = 20;

// Texts of the search settings may carry their zero fill.
std::string upToZero(const std::string& text) { return text.substr(0, text.find('\0')); }

// Judges just the text before the first zero byte, so zero fill does not count as a control
// character. Besides the bytes below 0x20 it finds 0x7F and the range 0x80 to 0x9F.
bool hasControlCharacter(const std::string& text) {
  const std::string value = upToZero(text);
  return std::any_of(value.begin(), value.end(), [](char c) {
    // Where char is signed, 0xE9 would be -23, fall below 0x20 and be refused; as an unsigned byte
    // it passes.
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || (byte >= 0x7F && byte < 0xA0);
  });
}

// Also how initialise() tells a stored block from an uninitialised one: a mode byte of 0 or 0xFF
// is outside 1 to 4.
bool isValidLoginMode(uint32_t mode) { return mode >= LOCAL_ONLY && mode <= LDAP_LOCAL; }

// Gives an index inside the array of three whatever the number: 1 gives 0, 3 gives 2, and 0 or 7
// gives 0.
size_t dnsIndex(int number) { return number >= 1 && number <= 3 ? number - 1 : 0; }

std::string serverAddress(const LdapServer& server) {
  return std::string(server.getMethod() == LdapServer::kPlainLdap ? "ldap://" : "ldaps://") +
         server.getDomainName() + ":" + std::to_string(server.getPortNumberValue());
}

char shownCharacter(uint8_t byte) {
  return byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '.';
}

void traceServer(const char* title, const LdapServer& server) {
  if (!Debug::on(LDAP)) return;
  Diag() << title << OutsideText(server.getDomainName()) << " Port:" << server.getPortNumberValue()
         << " Method:" << server.getMethod() << " Size:" << server.getDomainName().size();
}

}  // namespace

Authentication& Authentication::instance() {
  return Installed<Authentication>::getOrDie("Authentication");
}

Authentication* Authentication::install(Authentication* service) {
  return Installed<Authentication>::exchange(service);
}

Authentication::Authentication(PersistDB& users) : users_(users) {}

Authentication::~Authentication() {
  // Shutting the queue down first makes an idle worker's get() return null; waiting first would
  // block on a worker that still waits for a login. The wait belongs in this body because the
  // worker uses the queue, the mutex and the settings, which are destroyed right after it.
  queue_.shutdown();
  waitForRunToEnd();
}

// Leaves the bypass list as it is.
void Authentication::setDefaultParams() {
  MutexLock lock(mutex_);
  settings_ = Settings();
}

// The copy is made under the lock, so its fields belong together even while another thread is
// changing settings.
Authentication::Settings Authentication::settings() const {
  MutexLock lock(mutex_);
  return settings_;
}

// --- Stored settings -------------------------------------------------------

bool Authentication::initialise() {
  DIAG_IF(LDAP) << "Authentication::initialise()  -  before reading eeprom.";
  LdapChunk chunk;
  if (!EepromHandler::instance().readLdapChunk(chunk)) {
    // A failed reading says nothing about the stored block: keep it.
    DIAG_IF(CRITICAL_ERRORS)
        << "Authentication::initialise() - reading the eeprom failed, defaults in use";
    return false;
  }
  // The mode is tested first because an uninitialised block may hold any bytes. With a mode
  // outside 1 to 4, a control character does not stop the block from being written below.
  if (isValidLoginMode(chunk.loginMode()) && chunk.holdsControlCharacter()) {
    // The setters would refuse such a text; keep the stored block as it is.
    DIAG_IF(CRITICAL_ERRORS)
        << "Authentication::initialise() - stored settings hold a control character, "
           "defaults in use";
    return false;
  }
  if (isValidLoginMode(chunk.loginMode())) {
    dumpChunk("Authentication::initialise() -  Contents Of Eeprom (LDAP) are:", chunk);
    // Has to come before the resolver file is written, which takes its DNS servers from the
    // settings in memory and not from the block.
    readLocalParams(chunk);
    return writeDnsToFilesystem();
  }
  dumpChunk("Authentication::initialise() -  Eeprom Not Initialised yet:", chunk);
  return writeLocalParamsToEeprom();
}

LdapChunk Authentication::packed(const Settings& settings) {
  LdapChunk chunk;
  // Modes 1 to 4 fit the block's single byte.
  chunk.setLoginMode(static_cast<uint8_t>(settings.loginMode));
  chunk.setServer(LdapChunk::PRIMARY, settings.primary);
  chunk.setServer(LdapChunk::SECONDARY, settings.secondary);
  for (size_t i = 0; i < kDnsServers; ++i) chunk.setDnsServer(i, settings.dns[i].getIpAddress());
  chunk.setSearch(settings.search);
  return chunk;
}

bool Authentication::writeLocalParamsToEeprom() {
  const LdapChunk chunk = packed(settings());
  (void)writeDnsToFilesystem();  // traced; the block is stored either way
  dumpChunk("Authentication::writeLocalParamsToEeprom()  -  writing these bytes to the eeprom:",
            chunk);
  return EepromHandler::instance().writeLdapChunk(chunk);
}

bool Authentication::resetParams() {
  // The defaults apply in memory at once and stay there even when the EEPROM write fails.
  setDefaultParams();
  return writeLocalParamsToEeprom();
}

void Authentication::readLocalParams(const LdapChunk& chunk) {
  // Filled apart and assigned once under the lock, so a reader sees the old settings or the new
  // ones, never a mix. Nothing is checked here: initialise() tests the mode and the texts before
  // it calls.
  Settings read;
  read.loginMode = chunk.loginMode();
  read.primary = chunk.server(LdapChunk::PRIMARY);
  read.secondary = chunk.server(LdapChunk::SECONDARY);
  for (size_t i = 0; i < kDnsServers; ++i) read.dns[i] = DnsServer(chunk.dnsServer(i));
  read.search = chunk.search();
  MutexLock lock(mutex_);
  settings_ = read;
}

bool Authentication::writeDnsToFilesystem() {
  platform::Env& env = platform::env();
  // Opening empties the file, so servers from an earlier save do not remain when fewer are set
  // now.
  const int fd = env.open(kResolverFile, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    DIAG_IF(CRITICAL_ERRORS) << "Authentication::writeDnsToFilesystem() - open failed on "
                             << kResolverFile;
    return false;
  }
  static const char* const kFoundLines[kDnsServers] = {
      "Authentication::writeDnsToFilesystem  -  first DNS not empty",
      "Authentication::writeDnsToFilesystem  -  second DNS not empty",
      "Authentication::writeDnsToFilesystem  -  third DNS not empty"};
  const Settings current = settings();
  std::string text;
  // Ends at the first unset server: with servers 1 and 3 set and 2 unset, only server 1 gets a
  // line.
  for (size_t i = 0; i < kDnsServers && !current.dns[i].isZero(); ++i) {
    DIAG_IF(LDAP) << kFoundLines[i];
    text += "nameserver " + current.dns[i].toString() + "\n";
  }
  const ssize_t written = env.write(fd, text.data(), text.size());
  if (written < 0) {
    DIAG_IF(CRITICAL_ERRORS) << "Authentication::writeDnsToFilesystem  -  Could not write File!";
  } else {
    DIAG_IF(LDAP) << "Authentication::writeDnsToFilesystem  - wrote " << written << " bytes out of "
                  << text.size() << " Bytes to resolv.conf.";
  }
  env.close(fd);
  DIAG_IF(LDAP) << "Authentication::writeDnsToFilesystem  - killing dirgated...";
  // Comes after the close, so a daemon started later finds the finished file. It is also done
  // after a failed write, since the open has already emptied the old contents; only a failed open
  // skips it.
  DirectoryDaemon::stop();
  if (Debug::on(LDAP)) printProcessList();
  // Zero bytes count as success, because the text is empty when the first server is unset.
  return written >= 0;
}

// The client's password arguments are visible in a process listing: they
// are cut off before a line is shown.
void Authentication::printProcessList() {
  std::string listing;
  (void)platform::env().runCommand({"ps", "-aux"}, kProcessListTimeoutMs, &listing);
  std::istringstream lines(listing);
  for (std::string line; std::getline(lines, line);)
    writeDiagLine(SecretMask::maskedListingLine(line));
}

// The search password's bytes show as zeros.
void Authentication::dumpChunk(const char* title, const LdapChunk& chunk) {
  if (!Debug::on(LDAP)) return;
  writeDiagLine(title);
  // A copy, because the caller goes on to store or read the block it passed in, and that one must
  // keep its password.
  LdapChunk shown = chunk;
  // The password follows the distinguished name in the search part, hence the start at SEARCH plus
  // the name's width.
  std::fill_n(shown.data() + LdapChunk::SEARCH + LdapSearch::kNameWidth, LdapSearch::kPasswordWidth,
              uint8_t{0});
  std::ostringstream hex;
  hex << "[0]_";
  for (size_t i = 0; i < LdapChunk::kSize; ++i) {
    const uint8_t byte = shown.data()[i];
    // A uint8_t would print as a character, so it is widened to show as a number. The switch back
    // to decimal is for the offset label two lines down.
    hex << "0x" << std::hex << unsigned{byte} << std::dec << " (" << shownCharacter(byte) << "): ";
    // The label is the offset of the next line's first byte: after byte 7 comes "[8]_".
    if ((i + 1) % kDumpBytesPerLine == 0) hex << "\n[" << i + 1 << "]_";
  }
  writeDiagLine(hex.str());
  std::ostringstream chars;
  chars << "[0]_";
  for (size_t i = 0; i < LdapChunk::kSize; ++i) {
    chars << shownCharacter(shown.data()[i]);
    if ((i + 1) % kDumpCharsPerLine == 0) chars << "\n[" << i + 1 << "]_";
  }
  writeDiagLine(chars.str());
}

// --- Settings ----------------------------------------------------------------

uint32_t Authentication::getLoginMode() const {
  MutexLock lock(mutex_);
  // Only the low byte, the same width that packed() stores.
  return settings_.loginMode & 0xFF;
}

bool Authentication::setLoginMode(uint32_t mode) {
  if (!isValidLoginMode(mode)) {
    DIAG_IF(CRITICAL_ERRORS) << "Authentication::setLoginMode - refused mode " << mode;
    return false;
  }
  MutexLock lock(mutex_);
  settings_.loginMode = mode;
  return true;
}

LdapServer Authentication::getPrimary() const { return settings().primary; }

LdapServer Authentication::getSecondary() const { return settings().secondary; }

bool Authentication::setPrimary(const LdapServer& server) {
  // Traced before the check, so a refused name shows in the trace too.
  traceServer("Authentication::setPrimary  -  Domain:", server);
  if (hasControlCharacter(server.getDomainName())) return false;
  MutexLock lock(mutex_);
  settings_.primary = server;
  return true;
}

bool Authentication::setSecondary(const LdapServer& server) {
  traceServer("Authentication::setSecondary  -  Domain:", server);
  if (hasControlCharacter(server.getDomainName())) return false;
  MutexLock lock(mutex_);
  settings_.secondary = server;
  return true;
}

bool Authentication::existsSecondary() const {
  // Only the length of the domain name decides; port and method do not count. createQueryString
  // uses the same test before it adds the second address.
  const size_t size = getSecondary().getDomainName().size();
  DIAG_IF(LDAP) << "Authentication::existsSecondary()  - Size of Secondary is:" << size;
  return size != 0;
}

DnsServer Authentication::getDnsServer(int number) const {
  MutexLock lock(mutex_);
  return settings_.dns[dnsIndex(number)];
}

void Authentication::setDnsServer(int number, const DnsServer& server) {
  if (Debug::on(LDAP)) {
    if (number >= 1 && number <= 3)
      Diag() << "Authentication::setDnsServer" << number << ": " << server.toString();
    else
      Diag() << "Authentication::setDnsServer  -  InvalidNumber!";
  }
  MutexLock lock(mutex_);
  // A number outside 1 to 3 is traced as invalid and still lands in server 1. The resolver file
  // changes only with the next save.
  settings_.dns[dnsIndex(number)] = server;
}

LdapSearch Authentication::getSearchParams() const { return settings().search; }

bool Authentication::setSearchParams(const LdapSearch& search) {
  // The password's label is printed with no value after it.
  DIAG_IF(LDAP) << "Authentication::setSearchParams  -  DN:"
                << OutsideText(upToZero(search.getDistinguishedName())) << " SPASS:"
                << " SBASE:" << OutsideText(upToZero(search.getSearchBase()))
                << " SUID:" << OutsideText(upToZero(search.getSearchUid()))
                << " QMODE:" << search.getQueryMode();
  // All four texts are checked before anything is stored, so one refused text leaves the whole old
  // search in place.
  for (const std::string& text : {search.getDistinguishedName(), search.getSearchPassword(),
                                  search.getSearchBase(), search.getSearchUid()}) {
    if (hasControlCharacter(text)) {
      DIAG_IF(CRITICAL_ERRORS) << "Authentication::setSearchParams - refused a control character";
      return false;
    }
  }
  MutexLock lock(mutex_);
  settings_.search = search;
  return true;
}

// --- Bypass list -------------------------------------------------------------

bool Authentication::setBypass(const Uid& station) {
  MutexLock lock(mutex_);
  // Tested under the same lock as the append, so two callers cannot both take the last place.
  if (bypass_.size() >= kMaxBypass) {
    DIAG_IF(CRITICAL_ERRORS) << "Authentication::setBypass for " << station
                             << " refused, list full";
    return false;
  }
  // A station added twice holds two places, and ifBypass stays true until clearBypass has been
  // called twice.
  bypass_.push_back(station);
  DIAG_IF(LDAP) << "Authentication::setBypass for " << station << " vector size " << bypass_.size();
  return true;
}

bool Authentication::ifBypass(const Uid& station) const {
  MutexLock lock(mutex_);
  DIAG_IF(LDAP) << "Authentication::ifBypass for " << station << " vector size " << bypass_.size();
  return std::find(bypass_.begin(), bypass_.end(), station) != bypass_.end();
}

void Authentication::clearBypass(const Uid& station) {
  MutexLock lock(mutex_);
  DIAG_IF(LDAP) << "Authentication::clearBypass for " << station << " vector size "
                << bypass_.size();
  const auto found = std::find(bypass_.begin(), bypass_.end(), station);
  if (found == bypass_.end()) return;
  bypass_.erase(found);
  DIAG_IF(LDAP) << "Authentication::clearBypass for " << station << " vector size now "
                << bypass_.size();
}

// --- Logins --------------------------------------------------------------------

bool Authentication::queueLogin(const WideName& name, const WideName& password, const Uid& station,
                                PortNumber port) {
  auto login = std::make_unique<UserLogin>(name, password, station, port);
  // A login the queue refuses is freed on return, and the caller learns of it only through the
  // result.
  return queue_.tryPut(login);
}

std::vector<std::string> Authentication::createQueryString(
    const std::string& narrowName, const std::string& narrowPassword) const {
  const Settings current = settings();
  const LdapSearch& search = current.search;
  std::string uri = serverAddress(current.primary);
  if (!current.secondary.getDomainName().empty()) uri += "," + serverAddress(current.secondary);
  // Each option and its value form one element, so a space in a name does not split it. The search
  // texts are cut at their zero fill, as a zero byte ends a C argument string. Any query mode
  // other than the basic check is passed as ATTRIBUTE.
  std::vector<std::string> arguments = {
      UserLogin::kClientProgram,
      std::string("--mode=") +
          (search.getQueryMode() == LdapSearch::kBasicCheck ? "BASIC" : "ATTRIBUTE"),
      "--user=" + narrowName,
      "--pass=" + narrowPassword,
      "--searchdn=" + upToZero(search.getDistinguishedName()),
      "--searchpass=" + upToZero(search.getSearchPassword()),
      "--base=" + upToZero(search.getSearchBase()),
      "--uidmask=" + upToZero(search.getSearchUid()),
      "--uri=" + uri};
  // Only the traced line is masked; the vector returned keeps the real values, which the client
  // needs.
  if (Debug::on(LDAP)) {
    Diag line;
    line << "Authentication::createQueryString -  full string is: ";
    for (const std::string& argument : arguments)
      line << SecretMask::maskedArgument(argument) << " ";
  }
  return arguments;
}

int Authentication::clientTimeoutMs() {
  // Looked up at each call and not kept here.
  return static_cast<int>(platform::env().setting(kClientTimeoutSetting, kDefaultClientTimeoutMs));
}

void Authentication::run() {
  for (;;) {
    // A cancel request that is already pending takes effect here, between logins, while no login
    // is held.
    pthread_testcancel();
    std::unique_ptr<UserLogin> login = queue_.get();
    if (!login) return;  // the queue was shut down
    DIAG_IF(LDAP) << "Authentication::run()  -  Taking Login Query off of Login Queue.";
    // The mutex is not held here, so settings can be changed and saved while the login is checked.
    // The login is freed at the end of this turn, before the next is taken.
    login->doLogin(*this);
  }
}
