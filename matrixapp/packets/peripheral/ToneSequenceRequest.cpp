/*
 * Prints the duration in decimal, then each tone's name in brackets, in the order they are
 * sounded.
 */
#include "matrixapp/packets/peripheral/ToneSequenceRequest.h"

#include "matrixapp/packets/peripheral/PeripheralNames.h"

void ToneSequenceRequest::printInfo(std::ostream& out) const {
  out << " Info: Duration[" << std::dec << unsigned{duration()} << "Tones ";
  for (uint8_t tone : tones()) out << "[" << PeripheralNames::tone(tone) << "]";
}
