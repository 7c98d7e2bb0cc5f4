#include "matrixapp/packets/configure/ConfigurePackets.h"

#include "matrixapp/packets/CommandRegistry.h"
#include "matrixapp/packets/configure/Configure.h"
#include "matrixapp/packets/configure/ConfigureName.h"

void registerConfigurePackets(CommandRegistry& commands) {
  commands.add(Configure::kCommand, buildFromBytes<ConfigureZor>);
  commands.add(ConfigureName::kCommand, buildFromBytes<ConfigureNameZor>);
}
