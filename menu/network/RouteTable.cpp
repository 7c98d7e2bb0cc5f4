/*
 * Loads the kernel's route listing into a vector of entries and answers lookups from that vector,
 * while additions and deletions go straight to the platform. refresh() drives the loading: read()
 * fetches the text and parseLine() fills one entry per row. The gateway operations decide by
 * findEntry() on the loaded rows and send their changes through updateRoute(), so refresh() has to
 * run before a later lookup or change can take an earlier change into account.
 */
#include "menu/network/RouteTable.h"

#include <arpa/inet.h>
#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "lib/lang/Exception.h"
#include "lib/lang/Integer.h"
#include "lib/util/StringTokenizer.h"
#include "menu/TextBytes.h"
#include "menu/UnitFileText.h"
#include "platform/Env.h"

using classlib::String;

// Named, not anonymous: unity builds put several files in one unit.
namespace route_table {

constexpr int kFields = 11;
const char kFieldDelimiters[] = " \t\n\r\f";

int hexField(classlib::StringTokenizer& fields) {
  return classlib::Integer::parseInt(fields.nextToken(), 16);
}

}  // namespace route_table

RouteTable::RouteTable() { refresh(); }

RouteTable::~RouteTable() = default;

void RouteTable::refresh() {
  // Frees the entries, so pointers from findEntry() and references from entryAt() dangle after
  // this. It comes before read(), so a failed read leaves an empty table.
  entries_.clear();
  classlib::StringTokenizer lines(String(read().c_str()), "\n");
  if (lines.hasMoreTokens()) lines.nextToken();  // the header
  while (lines.hasMoreTokens()) {
    auto entry = std::make_unique<RouteTableEntry>();
    parseLine(lines.nextToken().trim(), *entry);
    // Stored only once parsed: a row that throws is freed with its unique_ptr and never joins the
    // table.
    entries_.push_back(std::move(entry));
  }
}

const RouteTableEntry* RouteTable::findEntry(const String* interface,
                                             const InetAddress* destination,
                                             const InetAddress* gateway, const InetAddress* netmask,
                                             uint32_t flags, bool exact) const {
  for (const auto& entry : entries_) {
    const uint32_t own = entry->getFlags();
    // With flags 3, an entry with 7 matches loosely (7 & 3 is 3) but not exactly; an entry with 1
    // fails both ways.
    if (flags != 0 && (exact ? own != flags : (own & flags) != flags)) continue;
    if (interface && !entry->getInterface().equals(interface)) continue;
    if (destination && !entry->getDestination().equals(destination)) continue;
    if (gateway && !entry->getGateway().equals(gateway)) continue;
    if (netmask && !entry->getNetmask().equals(netmask)) continue;
    return entry.get();
  }
  return nullptr;
}

void RouteTable::addGateway(const String& interface, const InetAddress& destination,
                            const InetAddress& gateway) {
  // No netmask is given, so a route with the same interface, destination and gateway counts as
  // present whatever its netmask.
  if (findEntry(&interface, &destination, &gateway, nullptr, kGatewayFlags, false))
    throw new classlib::IoException("RouteTable::addGateway: gateway already present");
  // Netmask, metric, MTU, window and IRTT are not set here, so the request carries the entry's
  // defaults for them.
  RouteTableEntry entry;
  entry.setInterface(interface);
  entry.setDestination(destination);
  entry.setGateway(gateway);
  entry.setFlags(kGatewayFlags);
  updateRoute(entry, Request::kAdd);
}

void RouteTable::removeGateway(const String& interface, const InetAddress& destination,
                               const InetAddress& gateway) {
  const RouteTableEntry* entry =
      findEntry(&interface, &destination, &gateway, nullptr, kGatewayFlags, false);
  if (!entry) throw new classlib::IoException("RouteTable::removeGateway: no such gateway");
  // The row found is sent, not just the three arguments, so the request names the route with its
  // own netmask, flags and metric.
  updateRoute(*entry, Request::kDelete);
}

InetAddress RouteTable::getDefaultGateway(const String& interface) const {
  const RouteTableEntry* entry = findDefaultRoute(interface);
  return entry ? entry->getGateway() : InetAddress();
}

void RouteTable::setDefaultGateway(const String& interface, const InetAddress& gateway) {
  if (const RouteTableEntry* current = findDefaultRoute(interface)) {
    if (current->getGateway().equals(&gateway)) return;
    // The deleted route stays in the snapshot, yet addGateway() below does not take it for a
    // duplicate, because its gateway differs from the new one.
    updateRoute(*current, Request::kDelete);
  }
  addGateway(interface, InetAddress(), gateway);
}

void RouteTable::removeDefaultGateway(const String& interface) {
  if (const RouteTableEntry* current = findDefaultRoute(interface))
    updateRoute(*current, Request::kDelete);
}

String RouteTable::toString() const {
  String text = getClassName();
  if (!entries_.empty()) text.append('\n');
  for (const auto& entry : entries_) text.append(entry->toString()).append('\n');
  return text;
}

std::string RouteTable::read() const {
  std::string text;
  if (!readUnitFileText(kFile, text)) throw new classlib::IoException("RouteTable::read");
  return text;
}

void RouteTable::parseLine(const String& line, RouteTableEntry& entry) {
  classlib::StringTokenizer fields(line, route_table::kFieldDelimiters);
  // Counted before any field is taken, so the nextToken() calls below cannot run out. They follow
  // the column order, and unused columns must still be consumed.
  if (fields.countTokens() != route_table::kFields)
    throw new classlib::RuntimeException("RouteTable::parseLine: unknown entry format");
  entry.setInterface(fields.nextToken());
  entry.setDestination(parseAddress(fields.nextToken()));
  entry.setGateway(parseAddress(fields.nextToken()));
  entry.setFlags(static_cast<uint32_t>(route_table::hexField(fields)));
  fields.nextToken();  // RefCnt
  fields.nextToken();  // Use
  entry.setMetric(route_table::hexField(fields));
  entry.setNetmask(parseAddress(fields.nextToken()));
  entry.setMtu(route_table::hexField(fields));
  entry.setWindow(route_table::hexField(fields));
  entry.setIrtt(route_table::hexField(fields));
}

InetAddress RouteTable::parseAddress(const String& field) {
  const auto native = static_cast<uint32_t>(classlib::Integer::parseInt(field, 16));
  return InetAddress(static_cast<uint32_t>(htonl(native)));
}

const RouteTableEntry* RouteTable::findDefaultRoute(const String& interface) const {
  // An unset destination equals an entry's 0.0.0.0 and goes out as 0.0.0.0.
  const InetAddress anyDestination;
  return findEntry(&interface, &anyDestination, nullptr, nullptr, kGatewayFlags, false);
}

void RouteTable::updateRoute(const RouteTableEntry& entry, Request request) {
  platform::RouteEntry route;
  route.interface = textBytes(entry.getInterface());
  route.destination = entry.getDestination().toValue();
  route.gateway = entry.getGateway().toValue();
  route.netmask = entry.getNetmask().toValue();
  route.flags = entry.getFlags();
  route.metric = entry.getMetric();
  route.mtu = entry.getMtu();
  route.window = entry.getWindow();
  route.irtt = entry.getIrtt();
  platform::Env& env = platform::env();
  const bool done = request == Request::kAdd ? env.addRoute(route) : env.deleteRoute(route);
  // Thrown before the caller goes on: when setDefaultGateway() has its deletion refused, no
  // addition is sent.
  if (!done)
    throw new classlib::IoException(String("RouteTable::updateRoute: ioctl:") +
                                    std::strerror(errno));
}
