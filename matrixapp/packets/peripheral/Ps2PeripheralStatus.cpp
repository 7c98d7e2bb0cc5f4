/*
 * Builds, reads, writes and prints the keyboard and mouse status packet. Both constructors fill
 * the same nine-byte array, and byteize and print work from it alone. A received packet therefore
 * prints and is written back like one built here.
 */
#include "matrixapp/packets/peripheral/Ps2PeripheralStatus.h"

#include <algorithm>

#include "matrixapp/base/Debug.h"
#include "matrixapp/packets/peripheral/PeripheralNames.h"

Ps2PeripheralStatus::Ps2PeripheralStatus(const Uid& destination, const std::vector<uint8_t>& status)
    : UidPacket(kApplicationAddress, kCommand) {
  setLength(kSize);
  setUids(destination);
  // Extra bytes are dropped and a short list leaves zeros: three given bytes fill entries 0 to 2,
  // and 3 to 8 keep their initial 0.
  std::copy_n(status.begin(), std::min(status.size(), kStatusBytes), status_.begin());
}

Ps2PeripheralStatus::Ps2PeripheralStatus(const uint8_t* bytes, size_t size) {
  parseHeaderAndUids(bytes, size);
  for (size_t i = 0; i < kStatusBytes; ++i)
    status_[i] = receivedByte(bytes, size, kUidHeaderSize + i);
}

void Ps2PeripheralStatus::byteize(uint8_t* out) const {
  writeHeaderAndUids(out);
  // The status goes to bytes 20 to 28, so out must have room for getSize() bytes.
  std::copy(status_.begin(), status_.end(), out + kUidHeaderSize);
}

void Ps2PeripheralStatus::print(std::ostream& out, uint32_t mask) const {
  if (!printPrefix(out, mask, " Ps2PeripheralStatus  :")) return;
  printUids(out, mask);
  if (mask & PacketPrintMask::INFO) {
    const auto& s = status_;
    // Only the typematic rate is printed as a number, so it alone turns hexadecimal; the sample
    // rate is text and 60 stays "60".
    out << std::uppercase << std::hex;
    out << " Info: << Kbd Mode[" << PeripheralNames::keyboardMode(s[0]) << "]LedsOn["
        << PeripheralNames::ledsOn(s[1]) << "]Rate[0x" << unsigned{s[2]} << "] >>"
        << "MseStatus[" << PeripheralNames::yesNo(s[3]) << "]MsePrompt["
        << PeripheralNames::yesNo(s[4]) << "]MseScaleNormal[" << PeripheralNames::yesNo(s[5])
        << "]MseScrollDriverType[" << PeripheralNames::scrollDriverType(s[6]) << "]Resolution["
        << PeripheralNames::resolution(s[7]) << "]Rate[" << PeripheralNames::sampleRate(s[8])
        << "]>>";
  }
  out << "\n";
}

int Ps2PeripheralStatusZor::process() {
  writeDiagLine(" processing the Ps2PeripheralStatusZor packet (only done in kiv) /n");
  return 1;
}
