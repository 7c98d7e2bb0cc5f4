// Which packet class the factory builds for a command byte. Each packet
// family registers its classes from its own folder (registerXxxPackets
// (registry)); the factory only looks commands up, so adding a family never
// edits it.
//
// Commands of the fixed not-implemented set (classes that are not built on
// receipt and commands without a class) cannot be registered; the factory
// reports them as "Not Implemented yet" and every other unregistered command
// as "Does not exist".
//
// Registration happens at start-up, before the dispatch thread reads the
// registry; after that it is only read, so it needs no lock.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

class Packet;

// The builder of the receive-side class Zor (constructible from the received
// bytes and their count): registerXxxPackets passes buildFromBytes<XxxZor>.
template <class Zor>
std::unique_ptr<Packet> buildFromBytes(const uint8_t* bytes, size_t size) {
  return std::make_unique<Zor>(bytes, size);
}

class CommandRegistry {
 public:
  // Builds the receive-side object of a received packet; `size` bytes of
  // `bytes` are readable.
  using Builder = std::unique_ptr<Packet> (*)(const uint8_t* bytes, size_t size);

  // Registers `builder` for `command`. False (with a line under switch 1)
  // for a command that is registered already or in the not-implemented set.
  bool add(uint8_t command, Builder builder);

  // The object for the command of `bytes` (byte 3), or null when it has no
  // builder. `size` is at least 4.
  std::unique_ptr<Packet> build(const uint8_t* bytes, size_t size) const;
  bool has(uint8_t command) const { return builders_[command] != nullptr; }

  static bool isNotImplemented(uint32_t command);

 private:
  std::array<Builder, 256> builders_{};
};
