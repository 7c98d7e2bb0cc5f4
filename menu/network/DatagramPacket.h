// One datagram of a DatagramSocket: the caller's bytes (not owned; they
// must outlive every send or receive with the packet), how many of them to
// send or how much room there is to receive, and the destination (to send)
// or sender (after a receive). The address may be not set: a connected
// socket then fills in its peer.
//
// setData() refuses no bytes (NullPointerException "DatagramPacket::setData")
// and a length below 1 (IllegalArgumentException
// "DatagramPacket::setData: invalid length"); a receive sets the length
// through it, so an empty datagram ends the receive with that error.
// setPort() refuses a port outside 0 to 65535 (IllegalArgumentException
// "DatagramPacket::setPort: invalid port").
// A value of one thread.
#pragma once

#include <cstdint>

#include "menu/network/InetAddress.h"

class DatagramPacket {
 public:
  static constexpr int kHighestPort = 65535;

  // setData(data, length); address not set, port 0.
  DatagramPacket(uint8_t* data, int length);

  uint8_t* getData() const { return data_; }
  int getLength() const { return length_; }
  const InetAddress& getAddress() const { return address_; }
  int getPort() const { return port_; }

  void setData(uint8_t* data, int length);
  void setAddress(const InetAddress& address) { address_ = address; }
  void setPort(int port);

 private:
  InetAddress address_;
  int port_ = 0;
  uint8_t* data_ = nullptr;  // not owned
  int length_ = 0;
};
