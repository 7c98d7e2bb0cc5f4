/*
 * Transfers single fields between memory and the configuration EEPROM. The public calls take the
 * lock and hand over to readLocked or writeLocked, which get a positioned descriptor from openAt,
 * move the bytes and close it again. The directory block goes through the same calls field by
 * field, steered by a table of offsets. The event counters are cached: loadCounter fills an entry
 * from its byte once, and incrementCounter raises the cached value and writes it back. Code that
 * already holds the lock uses the Locked variants.
 */
#include "matrixapp/db/EepromHandler.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <iomanip>

#include "matrixapp/base/Debug.h"
#include "matrixapp/base/Installed.h"
#include "platform/Env.h"

namespace {

const char kDevice[] = "/dev/i2c1a";
// The wait falls between attempts, so a device that stays busy costs nine waits, about 90 ms, with
// the lock held throughout.
constexpr int kOpenAttempts = 10;
constexpr uint64_t kOpenRetryMs = 10;

// Where each field of the directory block lives in the EEPROM, in the
// order the fields are transferred.
struct ChunkField {
  size_t blockOffset;
  unsigned size;
  int eepromOffset;
};
// Block offsets run on without gaps, a field starting where the one before ends, up to 469 + 1 =
// 470 bytes. The EEPROM offsets are scattered. Row order decides which fields have been
// transferred when one fails.
constexpr ChunkField kChunkFields[] = {
    {0, 1, 1480},      // login mode
    {1, 80, 1520},     // primary server's domain name
    {81, 2, 1494},     // primary port, big-endian
    {83, 1, 1496},     // primary method
    {84, 80, 1600},    // secondary server's domain name
    {164, 2, 1497},    // secondary port
    {166, 1, 1499},    // secondary method
    {167, 4, 1482},    // DNS server 1
    {171, 4, 1486},    // DNS server 2
    {175, 4, 1490},    // DNS server 3
    {179, 120, 1680},  // search distinguished name
    {299, 30, 1450},   // search password
    {329, 80, 1800},   // search base
    {409, 60, 1880},   // search uid attribute
    {469, 1, 1481},    // query mode
};
constexpr size_t kPrimaryPortOffset = 81;

// High byte first: 0x01 and 0x85 give 0x0185, port 389.
unsigned primaryPort(const LdapChunk& chunk) {
  return unsigned{chunk.data()[kPrimaryPortOffset]} << 8 | chunk.data()[kPrimaryPortOffset + 1];
}

}  // namespace

EepromHandler& EepromHandler::instance() {
  return Installed<EepromHandler>::getOrDie("EepromHandler");
}

EepromHandler* EepromHandler::install(EepromHandler* handler) {
  return Installed<EepromHandler>::exchange(handler);
}

// Results are ignored on purpose: a counter whose read fails stays kUnknown, and incrementCounter
// tries it again. The lock is taken once for the four reads.
void EepromHandler::loadCounters() {
  ScopedLock hold(lock_);
  if (!hold.locked()) return;
  for (int offset :
       {RESPAWN_COUNTER, LINK_FAILURE_COUNTER, ROUTE_TIMEOUT_COUNTER, WATCHDOG_COUNTER})
    loadCounter(counterIndex(offset), offset);
}

// On success the caller owns the descriptor and has to close it.
int EepromHandler::openAt(bool forWriting, int offset) {
  const char* op = forWriting ? "EepromHandler::openWriteFd" : "EepromHandler::openReadFd";
  platform::Env& env = platform::env();
  int fd = -1;
  for (int attempt = 1; fd < 0 && attempt <= kOpenAttempts; ++attempt) {
    fd = env.open(kDevice, forWriting ? O_WRONLY : O_RDONLY);
    if (fd >= 0) break;
    DIAG_IF(CRITICAL_ERRORS) << op << " - trying to open eeprom driver";
    if (attempt < kOpenAttempts) env.sleepMs(kOpenRetryMs);
  }
  if (fd < 0) {
    DIAG_IF(CRITICAL_ERRORS) << op << " - failed to open driver";
    return -1;
  }
  // A seek that lands elsewhere counts as failed, since the transfer would hit another field. The
  // descriptor is closed below because the caller gets just -1.
  if (env.lseek(fd, offset, SEEK_SET) == offset) return fd;
  if (forWriting)
    Diag() << "EepromHandler::::writeBytes  -  failed to seek on the i2c eeprom";
  else {
    DIAG_IF(CRITICAL_ERRORS) << "EepromHandler::readBytes  -  failed to seek on the i2c eeprom";
  }
  env.close(fd);
  return -1;
}

// A short transfer leaves part of a field unread or unwritten: a failure.
bool EepromHandler::readLocked(int offset, unsigned length, uint8_t* buffer) {
  const int fd = openAt(false, offset);
  if (fd < 0) return false;
  const ssize_t done = platform::env().read(fd, buffer, length);
  // Closing comes before the result is judged, so the failure path releases the descriptor too.
  platform::env().close(fd);
  if (done == static_cast<ssize_t>(length)) return true;
  DIAG_IF(CRITICAL_ERRORS)
      << "EepromHandler::readBytes  -  failed to read from the i2c eeprom driver";
  return false;
}

bool EepromHandler::writeLocked(int offset, unsigned length, const uint8_t* bytes) {
  const int fd = openAt(true, offset);
  if (fd < 0) return false;
  const ssize_t done = platform::env().write(fd, bytes, length);
  platform::env().close(fd);
  if (done == static_cast<ssize_t>(length)) return true;
  Diag() << "EepromHandler::writeBytes  -  failed to write to the i2c eeprom";
  return false;
}

bool EepromHandler::readBytes(int offset, unsigned length, uint8_t* buffer) {
  ScopedLock hold(lock_);
  return hold.locked() && readLocked(offset, length, buffer);
}

bool EepromHandler::writeBytes(int offset, unsigned length, const uint8_t* bytes) {
  ScopedLock hold(lock_);
  return hold.locked() && writeLocked(offset, length, bytes);
}

Uid EepromHandler::readSystemUid() {
  uint8_t bytes[Uid::kSize];
  if (!readBytes(SYSTEM_UID, sizeof bytes, bytes)) return Uid();
  return Uid(bytes);
}

bool EepromHandler::writeSystemUid(const Uid& uid) {
  uint8_t bytes[Uid::kSize];
  uid.toBytes(bytes);
  return writeBytes(SYSTEM_UID, sizeof bytes, bytes);
}

WideName EepromHandler::readSystemName() {
  uint8_t wire[WideName::kWireSize];
  if (!readBytes(SYSTEM_NAME, sizeof wire, wire)) return WideName();
  return WideName(wire);
}

bool EepromHandler::readSystemNameBytes(uint8_t* buffer, int length) {
  // A negative length would turn into a huge unsigned one. The upper bound of 30 ends the read at
  // 2015, just before the respawn counter at 2016.
  const int count = std::clamp(length, 0, static_cast<int>(WideName::kWireSize));
  return readBytes(SYSTEM_NAME, static_cast<unsigned>(count), buffer);
}

bool EepromHandler::writeSystemName(const WideName& name) {
  uint8_t wire[WideName::kWireSize];
  name.toBytes(wire);
  return writeBytes(SYSTEM_NAME, sizeof wire, wire);
}

bool EepromHandler::readConfigId(uint8_t (&id)[kConfigIdSize]) {
  return readBytes(CONFIG_ID, kConfigIdSize, id);
}

bool EepromHandler::readDebugSwitches(uint8_t (&block)[kDebugBlockSize]) {
  return readBytes(DEBUG_SWITCHES, kDebugBlockSize, block);
}

bool EepromHandler::setDebugSwitch(int n) {
  // The block covers 1948 to 1977; a switch 30 would land on 1978, the first byte of the system
  // Uid.
  if (n < 0 || n > kHighestDebugSwitch) return false;
  uint8_t block[kDebugBlockSize] = {};
  if (n == 0) return writeBytes(DEBUG_SWITCHES, kDebugBlockSize, block);
  uint8_t marker;
  // If the marker cannot be read, it is unknown whether the other bytes are valid, so nothing is
  // written.
  if (!readBytes(DEBUG_SWITCHES, 1, &marker)) return false;
  if (marker != kDebugBlockMarker) {
    // Marking a blank block alone would turn on every switch byte left at
    // 0xFF: write the whole block instead.
    block[0] = kDebugBlockMarker;
    block[n] = 1;
    return writeBytes(DEBUG_SWITCHES, kDebugBlockSize, block);
  }
  const uint8_t set = 1;
  // In a marked block the other switches keep their values: the marker is rewritten, then the one
  // byte at 1948 + n, and that only if the marker went through.
  return writeBytes(DEBUG_SWITCHES, 1, &kDebugBlockMarker) &&
         writeBytes(DEBUG_SWITCHES + n, 1, &set);
}

bool EepromHandler::readLdapChunk(LdapChunk& chunk) {
  for (const ChunkField& field : kChunkFields) {
    if (!readBytes(field.eepromOffset, field.size, chunk.data() + field.blockOffset)) return false;
    // Logged after the read, as the port bytes are in the chunk only from here on.
    if (field.blockOffset == kPrimaryPortOffset)
      DIAG_IF(LDAP) << "EepromHandler::readLdapChunk - prim portnum (read-back) is "
                    << primaryPort(chunk);
  }
  return true;
}

bool EepromHandler::writeLdapChunk(const LdapChunk& chunk) {
  for (const ChunkField& field : kChunkFields) {
    if (field.blockOffset == kPrimaryPortOffset)
      DIAG_IF(LDAP) << "EepromHandler::writeLdapChunk - prim portnum (written) is "
                    << primaryPort(chunk);
    if (!writeBytes(field.eepromOffset, field.size, chunk.data() + field.blockOffset)) return false;
  }
  return true;
}

int EepromHandler::counterIndex(int offset) {
  switch (offset) {
    case RESPAWN_COUNTER:
      return 0;
    case LINK_FAILURE_COUNTER:
      return 1;
    case ROUTE_TIMEOUT_COUNTER:
      return 2;
    case WATCHDOG_COUNTER:
      return 3;
    default:
      return -1;
  }
}

bool EepromHandler::loadCounter(int index, int offset) {
  if (counters_[index] != kUnknown) return true;
  uint8_t raw;
  if (!readLocked(offset, 1, &raw)) return false;
  // A blank byte has to become 0; kept as 255 it would lie above the limit and could not be
  // counted up.
  counters_[index] = raw == 0xFF ? 0 : raw;
  return true;
}

bool EepromHandler::incrementCounter(int offset) {
  const int index = counterIndex(offset);
  if (index < 0) {
    DIAG_IF(CRITICAL_ERRORS) << "EepromHandler::incrementCounter: Unknown counter offset:"
                             << std::hex << std::uppercase << offset;
    return false;
  }
  // The lock spans reading, counting and writing, so two threads counting at once cannot lose an
  // event.
  ScopedLock hold(lock_);
  if (!hold.locked()) return false;
  // Counting on top of a byte that could not be read would overwrite it.
  if (!loadCounter(index, offset)) return false;
  // 253 becomes 254 and 254 stays, though the byte is written again. The cache rises before the
  // write, so a count whose write fails is still included in the next one.
  if (counters_[index] < kCounterLimit) ++counters_[index];
  const uint8_t value = static_cast<uint8_t>(counters_[index]);
  return writeLocked(offset, 1, &value);
}

uint8_t EepromHandler::counter(int offset) const {
  const int index = counterIndex(offset);
  ScopedLock hold(lock_);
  if (!hold.locked()) return 0;
  // The condition groups as (index < 0 || unknown) ? 0 : value. The index test must come first, or
  // an unknown offset would read counters_[-1].
  return index < 0 || counters_[index] == kUnknown ? 0 : static_cast<uint8_t>(counters_[index]);
}

bool EepromHandler::isSnmpEnabled() {
  uint8_t state = 0;
  // A blank byte, 0xFF, is not 1 and so means disabled.
  return readBytes(SNMP_STATE, 1, &state) && state == 1;
}

void EepromHandler::printRespawnCounter() const {
  DIAG_IF(CRITICAL_ERRORS) << "EepromHandler::RespawnCounter = ["
                           << unsigned{counter(RESPAWN_COUNTER)} << "]";
}
