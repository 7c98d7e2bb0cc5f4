/*
 * Turns a route entry into one line of text; flagLetters() walks a fixed table of bits, and the
 * order of its rows is the order of the letters.
 */
#include "menu/network/RouteTableEntry.h"

using classlib::String;

// Named, not anonymous: unity builds put several files in one unit.
namespace route_table_entry {

String flagLetters(uint32_t flags) {
  static const struct {
    uint32_t bit;
    char letter;
  } kLetters[] = {{RouteTableEntry::kUp, 'U'},      {RouteTableEntry::kGateway, 'G'},
                  {RouteTableEntry::kHost, 'H'},    {RouteTableEntry::kReinstate, 'R'},
                  {RouteTableEntry::kDynamic, 'D'}, {RouteTableEntry::kModified, 'M'},
                  {RouteTableEntry::kReject, '!'}};
  if (flags == 0) return "none";
  String letters;
  // Bits without a row in the table add no letter: 3 gives "UG", and so does 0x43.
  for (const auto& l : kLetters)
    if (flags & l.bit) letters.append(l.letter);
  return letters;
}

}  // namespace route_table_entry

String RouteTableEntry::toString() const {
  return getClassName() + " [interface=" + interface_ +
         ", destination=" + destination_.getHostAddress() +
         ", gateway=" + gateway_.getHostAddress() + ", netmask=" + netmask_.getHostAddress() +
         ", flags=" + route_table_entry::flagLetters(flags_) + "]";
}
