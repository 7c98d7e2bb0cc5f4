/*
 * Keeps the set debug switches twice, as an ordered list under a mutex and as a 64-bit mask, and
 * writes diagnostic text to standard output. Adding, removing and clearing change both under the
 * lock, while isOn() reads just the mask for numbers below 64. The dumps test their switch first,
 * then build the whole text and pass it to writeDiagLine(), which Diag's destructor and print()
 * use too.
 */
#include "matrixapp/base/Debug.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iomanip>

#include "platform/NoCancel.h"

namespace {

// Indexed by switch number, so the order must follow DebugSwitch; an entry put in the middle would
// shift the names after it. The trailing spaces separate the names in print()'s line.
const char* const kSwitchNames[] = {
    "NONE ",
    "CRITICAL_ERRORS ",
    "PAXON_LEVEL1 ",
    "PAXON_LEVEL2 ",
    "BDTP_ERRORS ",
    "BDTP_ALL ",
    "ROUTES ",
    "STATIC_DATABASE ",
    "DYNAMIC_DATABASE ",
    "ETHERNET ",
    "LDAP ",
    "ETHERNET2 ",
    "SNMP ",
    "127iServers ",
    "511iServers ",
    "1023iServers ",
    "OSD_LEVEL6 ",
    "OSD_LEVEL7 ",
    "DISCOVERY  ",
    "UPGRADES  ",
    "TIMING  ",
    "BDTP_WARNINGS ",
    "INITIALIZATION ",
    "COMMSCONTROLLER ",
    "BENCHMARK ",
    "PORT_LEDS ",
    "TRIGGER ",
    "QUEUES ",
    "EVENTS ",
    "REPLICATION ",
};
constexpr uint32_t kNamedSwitches = sizeof(kSwitchNames) / sizeof(kSwitchNames[0]);

// Shifting by 64 or more is undefined, so such numbers give 0, which leaves the mask as it is when
// set or cleared; they live in the list alone.
uint64_t bitOf(uint32_t n) { return n < 64 ? (uint64_t{1} << n) : 0; }

}  // namespace

Debug& Debug::instance() {
  static Debug debug;
  return debug;
}

bool Debug::isOn(uint32_t n) const {
  // Relaxed order is enough: the bit guards no other data.
  if (n < 64) return (__atomic_load_n(&bits_, __ATOMIC_RELAXED) & bitOf(n)) != 0;
  std::lock_guard<std::mutex> lock(mutex_);
  return std::find(list_.begin(), list_.end(), n) != list_.end();
}

bool Debug::addSwitch(uint32_t n) {
  bool added = false;
  {
    // The lock ends with this inner block because print() takes the same mutex through switches();
    // holding it there would deadlock.
    std::lock_guard<std::mutex> lock(mutex_);
    if (std::find(list_.begin(), list_.end(), n) == list_.end()) {
      list_.push_back(n);
      __atomic_fetch_or(&bits_, bitOf(n), __ATOMIC_RELAXED);
      added = true;
    }
  }
  print();
  return added;
}

bool Debug::removeSwitch(uint32_t n) {
  bool removed = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = std::find(list_.begin(), list_.end(), n);
    if (it != list_.end()) {
      // addSwitch() lets a number in once, so after this erase no second entry can still need the
      // bit.
      list_.erase(it);
      __atomic_fetch_and(&bits_, ~bitOf(n), __ATOMIC_RELAXED);
      removed = true;
    }
  }
  print();
  return removed;
}

void Debug::clearSwitches() {
  std::lock_guard<std::mutex> lock(mutex_);
  list_.clear();
  __atomic_store_n(&bits_, 0, __ATOMIC_RELAXED);
}

std::vector<uint32_t> Debug::switches() const {
  // The copy is made under the lock, so a caller can walk it while other threads change the list.
  std::lock_guard<std::mutex> lock(mutex_);
  return list_;
}

const char* Debug::switchName(uint32_t n) { return n < kNamedSwitches ? kSwitchNames[n] : nullptr; }

void Debug::print() const {
  std::string line = "Debug Current switches are :";
  for (uint32_t n : switches()) {
    // A set switch from 30 up has no name and does not appear in the line.
    if (const char* name = switchName(n)) line += name;
  }
  writeDiagLine(line);
}

Diag::~Diag() { writeDiagLine(out_.str()); }

void writeDiagLine(const std::string& line) {
  std::string out = line;
  out += '\n';
  // write() is a cancellation point, and Diag writes from its destructor,
  // where a cancellation unwinding out would end the process.
  const platform::NoCancel noCancel;
  // One write per line keeps lines of different threads whole.
  size_t done = 0;
  // write() may accept just part of the line, so the loop goes on from `done`; on an error or a
  // zero result the rest is dropped, which keeps it from looping for ever.
  while (done < out.size()) {
    ssize_t n = ::write(STDOUT_FILENO, out.data() + done, out.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
}

std::string hexDumpText(const char* title, const uint8_t* bytes, size_t count,
                        const SecretMask& secrets) {
  constexpr size_t kRow = 16;
  std::ostringstream out;
  // Applies to the count in the frame line as well: 20 bytes are announced as 14.
  out << std::uppercase << std::hex;
  if (title) out << title << '\n';
  out << "###### Dumping " << count << " bytes #######\n";
  const std::string text = secrets.hexText(bytes, count, "", " ");
  const size_t perByte = 3;
  // Each byte takes three characters, so the second row starts at character 48; with 20 bytes it
  // holds min(16, 4) * 3 = 12 characters. A count of 0 yields no rows.
  for (size_t row = 0; row < count; row += kRow)
    out << text.substr(row * perByte, std::min(kRow, count - row) * perByte) << '\n';
  out << "##########  End Hex Dump ###########";
  return out.str();
}

std::string hexDumpText(const char* title, const uint8_t* bytes, size_t count) {
  return hexDumpText(title, bytes, count, SecretMask());
}

void hexDump(uint32_t sw, const char* title, const uint8_t* bytes, size_t count,
             const SecretMask& secrets) {
  if (!Debug::on(sw)) return;
  writeDiagLine(hexDumpText(title, bytes, count, secrets));
}

void hexDump(uint32_t sw, const char* title, const uint8_t* bytes, size_t count) {
  hexDump(sw, title, bytes, count, SecretMask());
}

void hexDump(uint32_t sw, const uint8_t* bytes, size_t count) {
  hexDump(sw, nullptr, bytes, count);
}

void hexDumpPackets(uint32_t sw, const char* title, const uint8_t* bytes, size_t count,
                    size_t firstPacket) {
  // Tested before the mask is worked out, so a dump that is off costs no pass over the packets.
  if (!Debug::on(sw)) return;
  writeDiagLine(hexDumpText(title, bytes, count, SecretMask::ofPackets(bytes, count, firstPacket)));
}

PacketPrintMask& PacketPrintMask::instance() {
  static PacketPrintMask mask;
  return mask;
}

bool PacketPrintMask::isPrintable(uint32_t c) {
  static const uint8_t ranges[][2] = {
      {0x01, 0x02}, {0x04, 0x06}, {0x08, 0x0C}, {0x10, 0x18}, {0x1C, 0x1E}, {0x20, 0x25},
      {0x28, 0x2D}, {0x30, 0x33}, {0x38, 0x3A}, {0x40, 0x75}, {0x80, 0x8D}, {0x8F, 0x93},
      {0x95, 0x96}, {0xA4, 0xA6}, {0xA8, 0xAB}, {0xC0, 0xC7},
  };
  // Both ends are included, and the full 32 bits are compared: 0x140 is not taken for 0x40.
  for (const auto& r : ranges) {
    if (c >= r[0] && c <= r[1]) return true;
  }
  return false;
}
