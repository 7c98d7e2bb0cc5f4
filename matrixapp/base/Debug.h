// Process-wide debug switches that gate every diagnostic line, the shared
// hexadecimal dump, and the line writer all diagnostics go through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "matrixapp/base/SecretMask.h"

enum DebugSwitch : uint32_t {
  NONE = 0,
  CRITICAL_ERRORS = 1,
  PAXON_LEVEL1 = 2,
  PAXON_LEVEL2 = 3,
  BDTP_ERRORS = 4,
  BDTP_ALL = 5,
  ROUTES = 6,
  STATIC_DATABASE = 7,
  DYNAMIC_DATABASE = 8,
  ETHERNET = 9,
  LDAP = 10,
  ETHERNET2 = 11,
  SNMP = 12,
  SERVERS_127 = 13,
  SERVERS_511 = 14,
  SERVERS_1023 = 15,
  OSD_LEVEL6 = 16,
  OSD_LEVEL7 = 17,
  DISCOVERY = 18,
  UPGRADES = 19,
  TIMING = 20,
  BDTP_WARNINGS = 21,
  INITIALIZATION = 22,
  COMMSCONTROLLER = 23,
  BENCHMARK = 24,
  PORT_LEDS = 25,
  TRIGGER = 26,
  QUEUES = 27,
  EVENTS = 28,
  REPLICATION = 29,
};

// The set switches in the order they were added. Readers on any thread use
// isOn(), which is lock-free; changes are serialised by a lock.
class Debug {
 public:
  static Debug& instance();
  static bool on(uint32_t n) { return instance().isOn(n); }

  bool isOn(uint32_t n) const;
  bool addSwitch(uint32_t n);
  bool removeSwitch(uint32_t n);
  void clearSwitches();
  void print() const;
  std::vector<uint32_t> switches() const;

  static const char* switchName(uint32_t n);

 private:
  Debug() = default;
  mutable std::mutex mutex_;
  std::vector<uint32_t> list_;
  uint64_t bits_ = 0;  // mirror of list_ for lock-free isOn (atomic access)
};

// One diagnostic line: collects what is streamed into it and writes it to
// standard output as one flushed line when destroyed, so lines of threads
// never interleave.
class Diag {
 public:
  Diag() = default;
  Diag(const Diag&) = delete;
  Diag& operator=(const Diag&) = delete;
  ~Diag();

  template <typename T>
  Diag& operator<<(const T& value) {
    out_ << value;
    return *this;
  }

 private:
  std::ostringstream out_;
};

// Turns a streamed diagnostic line into a void expression for DIAG_IF.
struct DiagVoidify {
  void operator&(const Diag&) const {}
};

// One diagnostic line written only while switch `sw` is set:
//   DIAG_IF(ROUTES) << "RouteHandler::... port 0x" << std::hex << port;
// When the switch is off, nothing streamed into it is evaluated. It is an
// expression, so it is safe as the body of an unbraced if/else.
// NOLINTNEXTLINE(bugprone-macro-parentheses): the stream must follow the macro
#define DIAG_IF(sw) !Debug::on(sw) ? (void)0 : DiagVoidify() & Diag()

// Writes a finished line (without its line end) to the diagnostic sink.
void writeDiagLine(const std::string& line);

// Hexadecimal dump, written only while switch `sw` is set; bytes that
// `secrets` hides show as "**".
void hexDump(uint32_t sw, const char* title, const uint8_t* bytes, size_t count,
             const SecretMask& secrets);
// Bytes that hold no packet.
void hexDump(uint32_t sw, const char* title, const uint8_t* bytes, size_t count);
void hexDump(uint32_t sw, const uint8_t* bytes, size_t count);
// Bytes that hold application packets one after another from `firstPacket`
// on (SecretMask::ofPackets): their passwords never show.
void hexDumpPackets(uint32_t sw, const char* title, const uint8_t* bytes, size_t count,
                    size_t firstPacket = 0);
// The dump's lines, for callers that print them under their own gate.
std::string hexDumpText(const char* title, const uint8_t* bytes, size_t count,
                        const SecretMask& secrets);
std::string hexDumpText(const char* title, const uint8_t* bytes, size_t count);

// The packet printer's detail mask and the command bytes it can print.
class PacketPrintMask {
 public:
  enum : uint32_t { HEADER = 1, DEST_UID = 2, SOURCE_UID = 4, INFO = 8 };
  static PacketPrintMask& instance();
  uint32_t mask() const { return 15; }
  static bool isPrintable(uint32_t command);
};
