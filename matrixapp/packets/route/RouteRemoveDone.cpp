/*
 * Supplies only the two labels; the base class does the formatting.
 */
#include "matrixapp/packets/route/RouteRemoveDone.h"

void RouteRemoveDone::print(std::ostream& out, uint32_t mask) const {
  printWith(out, mask, " RouteRemoveDone : ", " Info: Kiv ");
}
