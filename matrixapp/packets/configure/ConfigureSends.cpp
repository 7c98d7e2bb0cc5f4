#include "matrixapp/packets/configure/ConfigureSends.h"

#include "matrixapp/base/UnitIdentity.h"
#include "matrixapp/packets/configure/Configure.h"
#include "matrixapp/packets/configure/ConfigureName.h"
#include "matrixapp/packets/configure/ConfigureUid.h"

void ConfigureSends::sendGetName(PortNumber port, const Uid& destination) {
  printAndSend(ConfigureZor(destination, GET, Configure::NAME), port);
}

void ConfigureSends::replyConfigureName(PortNumber port, const Uid& destination) {
  printAndSend(ConfigureNameZor(destination, RESPONSE, UnitIdentity::instance().systemName()),
               port);
}

void ConfigureSends::replyConfigureUid(PortNumber port, const Uid& destination) {
  printAndSend(ConfigureUidZor(destination, RESPONSE, UnitIdentity::instance().uid()), port);
}
