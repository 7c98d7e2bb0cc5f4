/*
 * Builds the outgoing configure packets and sends them on the given port. Name, Uid and directory
 * settings are read when the call is made, so a handler must apply a change before it asks for the
 * reply. The ConfigureNet answers use send() directly where the others use printAndSend().
 */
#include "matrixapp/packets/configure/ConfigureSends.h"

#include "matrixapp/base/UnitIdentity.h"
#include "matrixapp/packets/configure/Configure.h"
#include "matrixapp/packets/configure/ConfigureDebug.h"
#include "matrixapp/packets/configure/ConfigureName.h"
#include "matrixapp/packets/configure/ConfigureNet.h"
#include "matrixapp/packets/configure/ConfigureUid.h"
#include "matrixapp/packets/configure/DirectorySettings.h"

void ConfigureSends::sendGetName(PortNumber port, const Uid& destination) {
  // The question is a Configure packet, but the answer comes back as a ConfigureName RESPONSE and
  // is handled there.
  printAndSend(ConfigureZor(destination, GET, Configure::NAME), port);
}

void ConfigureSends::replyConfigureName(PortNumber port, const Uid& destination) {
  printAndSend(ConfigureNameZor(destination, RESPONSE, UnitIdentity::instance().systemName()),
               port);
}

void ConfigureSends::replyConfigureUid(PortNumber port, const Uid& destination) {
  printAndSend(ConfigureUidZor(destination, RESPONSE, UnitIdentity::instance().uid()), port);
}

void ConfigureSends::sendConfigureDebug(PortNumber port, const Uid& destination, uint32_t value) {
  printAndSend(ConfigureDebugZor(destination, SET, value), port);
}

void ConfigureSends::replyConfigureNetAck(PortNumber port, const Uid& destination, uint32_t purpose,
                                          uint8_t result) {
  ConfigureNetZor(destination, ConfigureNet::ACK, purpose, result).send(port);
}

void ConfigureSends::replyConfigureNetAck(PortNumber port, const Uid& destination,
                                          uint32_t purpose) {
  ConfigureNetZor(destination, ConfigureNet::ACK, purpose).send(port);
}

void ConfigureSends::replyLdapSettings(PortNumber port, const Uid& destination, uint32_t purpose,
                                       bool withSearchPassword) {
  DirectorySettings* directory = DirectorySettings::service("CHZor::replyLdapSettings()");
  if (!directory) return;
  // A copy, so blanking the password below changes this answer and not the settings in use.
  LdapChunk settings = directory->current();
  if (!withSearchPassword) {
    LdapSearch search = settings.search();
    search.setSearchPassword("");
    // `search` is a local copy too; without this step the block would still hold the password.
    settings.setSearch(search);
  }
  ConfigureNetZor(destination, RESPONSE, purpose, settings).send(port);
}
