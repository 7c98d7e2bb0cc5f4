/*
 * Holds the table that turns device type codes into display names, with the high byte of a code
 * giving the device family. The lookups live in the NamedCode base, which reads the rows and their
 * count as a friend. Build conditions select the rows, 30 in the menu build and 24 in the
 * application build, and code 0x4044 has a different name in each.
 */
#include "lib/id/DeviceTypeIdentifier.h"

#include <iterator>

namespace classlib {

// Ascending codes.
const NamedCodeRow DeviceTypeIdentifier::kRows[] = {
    {0x1010, "Server pod, single port, PS2"},
    {0x1011, "Server pod, single port, Sun"},
    {0x1012, "Server pod, single port, USB"},
    {0x1013, "Server pod, single port, serial"},
    {0x1014, "Server pod, dual port, PS2"},
    {0x1015, "Server pod, dual port, Sun"},
    {0x1016, "Server pod, dual port, USB"},
    {0x1017, "Server pod, dual port, serial"},
    {0x2020, "Switch 64x16"},
    {0x2021, "Switch 32x8"},
#if CLASSLIB_MENU
    {0x2022, "Switch 42x4"},
    {0x2023, "Switch 16x4"},
#endif
    {0x3040, "Expansion module, 4 port"},
    {0x3041, "Expansion module, single port"},
    {0x4040, "User station, 4 port"},
    {0x4041, "User station, single port"},
    {0x4042, "User station, single & local port"},
    {0x4043, "User station, dual port"},
#if CLASSLIB_MENU
    {0x4044, "User station B, dual port"},
    {0x4045, "User station B, long reach"},
    {0x4046, "User station B, single"},
    {0x4047, "User station B, dual "},
    {0x4048, "User station, variant 9"},
#else
    {0x4044, "Desk station, dual port"},
#endif
    {0x5000, "RCM"},
    {0x6000, "LOG"},
    {0x7000, "RUR"},
    {0x8010, "Remote pod, single port, PS2"},
    {0x8011, "Remote pod, single port, Sun"},
    {0x8012, "Remote pod, single port, USB"},
    {0x8013, "Remote pod, single port, serial"},
};

// The header declares the array without a size, so its length can be taken only here, after the
// initialiser; added rows are counted automatically.
const int DeviceTypeIdentifier::kRowCount = static_cast<int>(std::size(kRows));

}  // namespace classlib
