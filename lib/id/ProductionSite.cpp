/*
 * Defines the two rows, and their count, from which NamedCode builds the searchable site table.
 */
#include "lib/id/ProductionSite.h"

#include <iterator>

namespace classlib {

// Ascending codes.
const NamedCodeRow ProductionSite::kRows[] = {
    {0x01, "Own factory"},
    {0x02, "Contract manufacturer"},
};

const int ProductionSite::kRowCount = static_cast<int>(std::size(kRows));

}  // namespace classlib
