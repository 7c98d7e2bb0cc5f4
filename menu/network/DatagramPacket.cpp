/*
 * Checks each value before storing it, so a refused call leaves the packet as it was; the
 * constructor goes through setData() to get the same checks.
 */
#include "menu/network/DatagramPacket.h"

#include "lib/lang/Exception.h"

DatagramPacket::DatagramPacket(uint8_t* data, int length) { setData(data, length); }

void DatagramPacket::setData(uint8_t* data, int length) {
  // Checked first, so no bytes with length 0 reports the null pointer, not the length.
  if (data == nullptr) throw new classlib::NullPointerException("DatagramPacket::setData");
  if (length <= 0)
    throw new classlib::IllegalArgumentException("DatagramPacket::setData: invalid length");
  data_ = data;
  length_ = length;
}

void DatagramPacket::setPort(int port) {
  if (port < 0 || port > kHighestPort)
    throw new classlib::IllegalArgumentException("DatagramPacket::setPort: invalid port");
  port_ = port;
}
