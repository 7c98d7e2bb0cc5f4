// The login service's directory settings as the ConfigureNet packets read
// and set them, as one 470-byte settings block. The service is reached on
// each use: it is built during start-up, before any packet can arrive.
#pragma once

#include "matrixapp/packets/configure/DirectorySettings.h"

class AuthenticationSettings : public DirectorySettings {
 public:
  LdapChunk current() const override;
  // Takes every setting of the block, then saves them.
  bool save(const LdapChunk& settings) override;
  bool reset() override;
};
