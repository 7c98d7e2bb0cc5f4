// A snapshot of the unit's IPv4 routing table ("/proc/net/route", read when
// built and by refresh()), and the gateway routes added to and removed from
// the system through the platform (platform::Env routes). Adding or
// removing changes the system only, never the snapshot.
//
// The file: a header line, then one route a line of 11 fields (Iface,
// Destination, Gateway, Flags, RefCnt, Use, Metric, Mask, MTU, Window,
// IRTT); every number, the addresses included, is hexadecimal. An address
// field is the native value of the address's network-order bytes, so it is
// converted with htonl and reads right on either byte order.
//
// Failures throw: IoException "RouteTable::read" when the file cannot be
// read; RuntimeException "RouteTable::parseLine: unknown entry format" for
// a line without 11 fields (the rows before it stay), or Integer::parseInt's
// exception for a field that is no number; IoException
// "RouteTable::updateRoute: ioctl:<error text>" when the system refuses a
// change; the gateway operations' own messages below. A gateway route has
// the flags UP and GATEWAY (3).
//
// Owns its entries; used by one thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "lib/lang/Object.h"
#include "lib/lang/String.h"
#include "menu/network/InetAddress.h"
#include "menu/network/RouteTableEntry.h"

class RouteTable : public classlib::Object {
 public:
  static constexpr const char* kFile = "/proc/net/route";
  static constexpr uint32_t kGatewayFlags = RouteTableEntry::kUp | RouteTableEntry::kGateway;

  // Reads the table (refresh()); its exceptions pass out.
  RouteTable();
  ~RouteTable() override;

  // Drops the entries and reads the file again.
  void refresh();
  int size() const { return static_cast<int>(entries_.size()); }
  const RouteTableEntry& entryAt(int index) const { return *entries_.at(index); }

  // The first entry that matches every criterion given: an interface,
  // destination, gateway or netmask that is not nullptr (addresses by
  // InetAddress::equals on the entry's address), and flags that are not 0
  // (all of them set, or exactly them when `exact`). nullptr when none.
  const RouteTableEntry* findEntry(const classlib::String* interface,
                                   const InetAddress* destination, const InetAddress* gateway,
                                   const InetAddress* netmask, uint32_t flags, bool exact) const;
  // IoException "RouteTable::addGateway: gateway already present" when the
  // table holds such a gateway route.
  void addGateway(const classlib::String& interface, const InetAddress& destination,
                  const InetAddress& gateway);
  // IoException "RouteTable::removeGateway: no such gateway" when the table
  // holds none.
  void removeGateway(const classlib::String& interface, const InetAddress& destination,
                     const InetAddress& gateway);
  // The gateway of the interface's default route; an unset address when
  // there is none.
  InetAddress getDefaultGateway(const classlib::String& interface) const;
  // Nothing when it is the default already; else the old default route (if
  // any) is removed and the new one added.
  void setDefaultGateway(const classlib::String& interface, const InetAddress& gateway);
  // Removes the interface's default route; nothing when there is none.
  void removeDefaultGateway(const classlib::String& interface);

  // "RouteTable", then a line feed and each entry's text and a line feed.
  classlib::String toString() const override;

 private:
  enum class Request { kAdd, kDelete };

  std::string read() const;
  static void parseLine(const classlib::String& line, RouteTableEntry& entry);
  static InetAddress parseAddress(const classlib::String& field);
  const RouteTableEntry* findDefaultRoute(const classlib::String& interface) const;
  static void updateRoute(const RouteTableEntry& entry, Request request);

  std::vector<std::unique_ptr<RouteTableEntry>> entries_;
};
