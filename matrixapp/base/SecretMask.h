// Which bytes and texts are secrets that no diagnostic may show, whatever
// the debug switches: the passwords that packets carry (users' passwords,
// the directory search password) and the password arguments of the
// directory client. Every hex dump or byte print of packet bytes and every
// listing of the client's arguments goes through here, so the secrets are
// hidden in one place: a hidden byte prints as "**", a hidden text as "****".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class SecretMask {
 public:
  static constexpr const char* kHiddenByte = "**";
  static constexpr const char* kHiddenText = "****";

  // Hides nothing: bytes that are no packet (a block list).
  SecretMask() = default;
  // Hides nothing of `count` bytes until hide() is called.
  explicit SecretMask(size_t count) : hidden_(count, false) {}
  // The application packets that follow one another in `count` bytes from
  // byte `first` on (bytes before it, a datagram's tag, hold no secret),
  // each as long as its header says; the secrets of a packet cut short by
  // the end are hidden as far as its bytes go.
  static SecretMask ofPackets(const uint8_t* bytes, size_t count, size_t first = 0);
  // Hides all `count` bytes: bytes whose place in a packet is not known
  // (the rest of a packet that began in an earlier read).
  static SecretMask everything(size_t count);

  bool hides(size_t index) const { return index < hidden_.size() && hidden_[index]; }
  // Hides bytes from..from+count-1 (within the bytes the mask covers).
  void hide(size_t from, size_t count);
  // `count` bytes as upper-case two-digit hexadecimal numbers, `before`
  // ahead of each and `after` behind each; hidden bytes as "**".
  std::string hexText(const uint8_t* bytes, size_t count, const char* before,
                      const char* after) const;

  // An argument of the directory client: the value of "--pass=" or
  // "--searchpass=" replaced by "****"; any other argument unchanged.
  static std::string maskedArgument(const std::string& argument);
  // A line of a process listing: from the first password option's value on,
  // the rest of the line is "****" (the listing no longer tells where an
  // argument ends).
  static std::string maskedListingLine(const std::string& line);

 private:
  void hidePacketSecrets(const uint8_t* packet, size_t available, size_t start);

  std::vector<bool> hidden_;
};
