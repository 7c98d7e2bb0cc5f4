// The directory-login settings (0xC7, long form): action (20), purpose (21)
// and one of three forms after them:
//   ACK with a result   23 bytes   22: result, 1 success, 0 failure
//   ACK                 22 bytes
//   settings           492 bytes   22..491: the 470-byte settings block
//                                  (SET or RESPONSE with purpose LDAP)
// The search password in the settings is a secret: no print or trace shows
// it.
#pragma once

#include <optional>

#include "matrixapp/db/LdapChunk.h"
#include "matrixapp/packets/configure/ConfigurePacket.h"

class ConfigureNet : public ConfigurePacket {
 public:
  static constexpr uint8_t kCommand = 0xC7;
  static constexpr uint32_t ACK = 3;
  enum Purpose : uint32_t { LDAP = 32, DISABLE_LDAP = 33 };

  static constexpr size_t kPurposeOffset = 21;
  static constexpr size_t kResultOffset = 22;
  static constexpr size_t kSettingsOffset = 22;
  static constexpr size_t kAckSize = 22;
  static constexpr size_t kResultAckSize = 23;
  static constexpr size_t kSettingsSize = kSettingsOffset + LdapChunk::kSize;  // 492

  // The acknowledgement with a result (23 bytes).
  ConfigureNet(const Uid& destination, uint32_t action, uint32_t purpose, uint8_t result);
  // The acknowledgement without one (22 bytes).
  ConfigureNet(const Uid& destination, uint32_t action, uint32_t purpose);
  // The settings form (492 bytes).
  ConfigureNet(const Uid& destination, uint32_t action, uint32_t purpose,
               const LdapChunk& settings);
  // From `size` (at least 4) received bytes; the size is the byte count (at
  // least 22). Only a SET LDAP of the full size carries settings, traced
  // under switch 10 without the search password.
  ConfigureNet(const uint8_t* bytes, size_t size);

  uint32_t purpose() const { return purpose_; }
  uint8_t result() const { return result_; }
  // The settings the packet carries, or null.
  const LdapChunk* settings() const { return settings_ ? &*settings_ : nullptr; }

  size_t getSize() const override { return size_; }
  void byteize(uint8_t* out) const override;
  void print(std::ostream& out, uint32_t mask) const override;

 private:
  void traceReceivedSettings() const;

  uint32_t purpose_ = 0;
  size_t size_ = kAckSize;
  uint8_t result_ = 0;
  std::optional<LdapChunk> settings_;
};

// Every answer goes to the sender over TCP, whatever the arrival port.
//   LDAP SET          the settings are stored when the change rule admits
//                     the sender and they are whole and sound (login mode
//                     1-4, no control character in a text); ACK with the
//                     result of storing them, 0 for a refusal
//   LDAP GET          RESPONSE with the settings in use; the search
//                     password only for a sender the rule admits
//   DISABLE_LDAP SET  defaults stored when the rule admits the sender; ACK
//                     with the result
//   DISABLE_LDAP GET  ACK, purpose 0
//   other actions     LDAP: ACK purpose 0; DISABLE_LDAP: ACK with result 0
// Other purposes are not answered.
class ConfigureNetZor : public ConfigureNet {
 public:
  using ConfigureNet::ConfigureNet;
  int process() override;

 private:
  int settingsRequest();
  int disableRequest();
  bool storeSettings();
  static bool acceptable(const LdapChunk& settings);
};
