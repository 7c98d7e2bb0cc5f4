/*
 * Ties a local port to a remote device and keeps that device's link count in step: the constructor
 * taking a device raises it and the destructor lowers it. A copy, or a Link read from bytes,
 * leaves a shared device's count alone. release() and clear() reset state and route but keep the
 * device, so its count stands until destruction.
 */
#include "matrixapp/db/Link.h"

#include <iomanip>

Link::Link(int32_t localPort, int32_t remotePort, Device* device)
    : device_(device), localPort_(localPort), remotePort_(remotePort) {
  if (device_) device_->incrementLinkCount();
}

Link::Link(const uint8_t* wire)
    : localPort_(wire[0]), remotePort_(wire[10]), state_(wire[1]), userCount_(wire[11]) {}

Link::Link(const Link& other)
    : routeUid_(other.routeUid_),
      localPort_(other.localPort_),
      remotePort_(other.remotePort_),
      state_(other.state_),
      userCount_(other.userCount_) {
  if (other.device_) {
    // Pointing device_ at the owned copy lets the other methods treat both kinds alike, while
    // ownDevice_ tells the destructor to lower no count.
    ownDevice_ = std::make_unique<Device>(*other.device_);
    device_ = ownDevice_.get();
  }
}

Link::~Link() {
  // A shared device is still used here, so it has to outlive its Links.
  if (device_ && !ownDevice_) device_->decrementLinkCount();
}

void Link::toBytes(uint8_t* out) const {
  out[0] = static_cast<uint8_t>(localPort_);
  out[1] = static_cast<uint8_t>(state_);
  // Without a device, a default Uid fills bytes 2 to 9.
  Uid uid = device_ ? device_->uid() : Uid();
  uid.toBytes(out + 2);
  out[10] = static_cast<uint8_t>(remotePort_);
  out[11] = static_cast<uint8_t>(userCount_);
}

bool Link::release() {
  if (userCount_ < 1) return false;
  if (--userCount_ == 0) {
    routeUid_.invalidate();
    state_ = UNUSED;
  }
  return true;
}

void Link::clear() {
  state_ = UNUSED;
  routeUid_.invalidate();
  userCount_ = 0;
  remotePort_ = 0;
}

namespace {

const char* stateText(int32_t state) {
  switch (state) {
    case UNUSED:
      return " UNUSED ";
    case USED:
      return " USED   ";
    case PRIV:
      return " PRIV   ";
    case ERROR:
      return " ERROR  ";
    case BIOS:
      return " BIOS   ";
    default:
      return "";
  }
}

}  // namespace

void Link::print(std::ostream& out) const {
  // setw lasts for one value only, so it is repeated for the remote port; hex and the zero fill
  // persist and are switched back afterwards.
  out << "0x" << std::uppercase << std::hex << std::setw(2) << std::setfill('0') << localPort_
      << "<->0x" << std::setw(2) << remotePort_ << std::setfill(' ') << stateText(state_) << "C<"
      << std::dec << userCount_ << ">";
  if (device_) out << *device_;
}
