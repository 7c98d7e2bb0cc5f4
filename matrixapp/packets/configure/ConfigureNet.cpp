/*
 * Builds, writes, traces and processes the directory-login packet. The constructor used fixes
 * size_, and byteize() writes after the purpose only what size, action and purpose allow. On the
 * receiving side process() chooses by purpose first and then by action. A change has to pass
 * ChangeRule before the DirectorySettings service is asked for, and the outcome becomes the result
 * byte of the acknowledgement.
 */
#include "matrixapp/packets/configure/ConfigureNet.h"

#include <algorithm>
#include <cctype>
#include <sstream>

#include "matrixapp/base/Debug.h"
#include "matrixapp/packets/ChangeRule.h"
#include "matrixapp/packets/configure/ConfigureNames.h"
#include "matrixapp/packets/configure/ConfigureSends.h"
#include "matrixapp/packets/configure/DirectorySettings.h"

namespace configure_net {

const char kWho[] = "ConfigureNetZor::process()";
constexpr size_t kTraceBytesPerLine = 20;
constexpr uint8_t kLowestLoginMode = 1;
constexpr uint8_t kHighestLoginMode = 4;

// The password field follows the name field, which opens the search part of the block.
constexpr size_t kSearchPassword = LdapChunk::SEARCH + LdapSearch::kNameWidth;

bool isSearchPassword(size_t chunkOffset) {
  return chunkOffset >= kSearchPassword &&
         chunkOffset < kSearchPassword + LdapSearch::kPasswordWidth;
}

}  // namespace configure_net

ConfigureNet::ConfigureNet(const Uid& destination, uint32_t action, uint32_t purpose,
                           uint8_t result)
    : ConfigurePacket(kCommand, kResultAckSize, destination, action),
      purpose_(purpose),
      size_(kResultAckSize),
      result_(result) {
  // Runs after the base constructor has set the short length, and puts the long form in its place:
  // size less 3 in two bytes, so 23 gives 0x00 0x14.
  setExtendedLength(size_);
}

ConfigureNet::ConfigureNet(const Uid& destination, uint32_t action, uint32_t purpose)
    : ConfigurePacket(kCommand, kAckSize, destination, action), purpose_(purpose) {
  setExtendedLength(size_);
}

ConfigureNet::ConfigureNet(const Uid& destination, uint32_t action, uint32_t purpose,
                           const LdapChunk& settings)
    : ConfigurePacket(kCommand, kSettingsSize, destination, action),
      purpose_(purpose),
      size_(kSettingsSize),
      settings_(settings) {
  setExtendedLength(size_);
}

ConfigureNet::ConfigureNet(const uint8_t* bytes, size_t size)
    : ConfigurePacket(bytes, size),
      purpose_(receivedByte(bytes, size, kPurposeOffset)),
      size_(std::max(size, kAckSize)) {
  // Reading the block needs all 470 bytes from offset 22. A SET LDAP of 491 bytes therefore leaves
  // settings_ empty, which storeSettings() later treats as a refusal.
  if (action() != SET || purpose_ != LDAP || size < kSettingsSize) return;
  settings_.emplace(bytes + kSettingsOffset);
  if (Debug::on(DebugSwitch::LDAP)) traceReceivedSettings();
}

void ConfigureNet::traceReceivedSettings() const {
  Diag() << "ConfigureNet::ConfigureNet(size,stream)  -  stream received is:";
  std::ostringstream line;
  size_t shown = 0;
  for (size_t i = 0; i < LdapChunk::kSize; ++i) {
    // Skipped bytes do not count in `shown`, so the bracketed numbers after the password run
    // behind the block's real offsets by the password's width.
    if (configure_net::isSearchPassword(i)) continue;
    if (shown % configure_net::kTraceBytesPerLine == 0) {
      // A line is written when the next one starts; the last one is written after the loop.
      if (shown != 0) writeDiagLine(line.str());
      line.str("");
      line << "[" << shown << "]";
    }
    // Kept unsigned because std::isprint is undefined for negative values; a byte it rejects is
    // shown as a space, so a received newline does not split the line.
    const uint8_t c = settings_->data()[i];
    line << "." << (std::isprint(c) ? static_cast<char>(c) : ' ');
    ++shown;
  }
  writeDiagLine(line.str());
}

void ConfigureNet::byteize(uint8_t* out) const {
  writeConfigureStart(out);
  out[kPurposeOffset] = static_cast<uint8_t>(purpose_);
  // The 22-byte acknowledgement ends before offset 22, so the size decides whether there is a
  // result to write.
  if (action() == ACK && size_ == kResultAckSize) out[kResultOffset] = result_;
  if (action() != RESPONSE) return;
  // Settings and result both start at offset 22, so the purpose selects which of them is written.
  if (purpose_ == LDAP && settings_ && size_ >= kSettingsSize)
    std::copy(settings_->data(), settings_->data() + LdapChunk::kSize, out + kSettingsOffset);
  else if (purpose_ != LDAP && size_ > kResultOffset)
    out[kResultOffset] = result_;
}

void ConfigureNet::print(std::ostream& out, uint32_t mask) const {
  if (printConfigureStart(out, mask, " ConfigureNet    : ", true))
    out << "] Purpose[" << ConfigureNames::netPurpose(purpose_) << "]";
  if (mask != 0) out << "\n";
}

int ConfigureNetZor::process() {
  switch (purpose()) {
    case LDAP:
      return settingsRequest();
    case DISABLE_LDAP:
      return disableRequest();
    default:
      return 0;
  }
}

int ConfigureNetZor::settingsRequest() {
  ConfigureSends& sender = ConfigureSends::instance();
  switch (action()) {
    case SET:
      sender.replyConfigureNetAck(kTcpPort, source(), LDAP, storeSettings() ? 1 : 0);
      return 1;
    case GET:
      // The rule does not decide whether an answer goes out, only whether the search password goes
      // with it.
      sender.replyLdapSettings(kTcpPort, source(), LDAP,
                               ChangeRule::allows(*this, configure_net::kWho));
      return 1;
    default:
      sender.replyConfigureNetAck(kTcpPort, source(), 0);
      return 0;
  }
}

int ConfigureNetZor::disableRequest() {
  ConfigureSends& sender = ConfigureSends::instance();
  switch (action()) {
    case SET: {
      bool reset = false;
      if (ChangeRule::allows(*this, configure_net::kWho)) {
        DirectorySettings* settings = DirectorySettings::service(configure_net::kWho);
        // With no service installed `reset` stays false and the sender is told 0.
        reset = settings && settings->reset();
      }
      sender.replyConfigureNetAck(kTcpPort, source(), DISABLE_LDAP, reset ? 1 : 0);
      return 1;
    }
    case GET:
      sender.replyConfigureNetAck(kTcpPort, source(), 0);
      return 1;
    default:
      sender.replyConfigureNetAck(kTcpPort, source(), DISABLE_LDAP, 0);
      return 0;
  }
}

bool ConfigureNetZor::storeSettings() {
  // The null test must come first, since acceptable() takes the block by reference.
  if (!settings() || !acceptable(*settings())) {
    DIAG_IF(CRITICAL_ERRORS) << configure_net::kWho
                             << " - settings refused: short, bad login mode or text";
    return false;
  }
  if (!ChangeRule::allows(*this, configure_net::kWho)) return false;
  DirectorySettings* directory = DirectorySettings::service(configure_net::kWho);
  return directory && directory->save(*settings());
}

bool ConfigureNetZor::acceptable(const LdapChunk& settings) {
  const uint8_t mode = settings.loginMode();
  // Both limits are accepted values: 1 and 4 pass, 0 and 5 are refused.
  if (mode < configure_net::kLowestLoginMode || mode > configure_net::kHighestLoginMode)
    return false;
  return !settings.holdsControlCharacter();
}
