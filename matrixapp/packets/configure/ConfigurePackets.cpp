/*
 * Ties each configure command byte to the class built from a received packet's bytes. The key
 * comes from the plain class, but the object built is its Zor subclass, which does the processing.
 * A new configure packet needs its line here before a received one can be turned into an object of
 * its class.
 */
#include "matrixapp/packets/configure/ConfigurePackets.h"

#include "matrixapp/packets/CommandRegistry.h"
#include "matrixapp/packets/configure/Configure.h"
#include "matrixapp/packets/configure/ConfigureActiveTime.h"
#include "matrixapp/packets/configure/ConfigureDebug.h"
#include "matrixapp/packets/configure/ConfigureName.h"
#include "matrixapp/packets/configure/ConfigureNet.h"
#include "matrixapp/packets/configure/ConfigureSun.h"
#include "matrixapp/packets/configure/ConfigureUid.h"

void registerConfigurePackets(CommandRegistry& commands) {
  commands.add(Configure::kCommand, buildFromBytes<ConfigureZor>);
  commands.add(ConfigureName::kCommand, buildFromBytes<ConfigureNameZor>);
  commands.add(ConfigureSun::kCommand, buildFromBytes<ConfigureSunZor>);
  commands.add(ConfigureUid::kCommand, buildFromBytes<ConfigureUidZor>);
  commands.add(ConfigureActiveTime::kCommand, buildFromBytes<ConfigureActiveTimeZor>);
  commands.add(ConfigureDebug::kCommand, buildFromBytes<ConfigureDebugZor>);
  commands.add(ConfigureNet::kCommand, buildFromBytes<ConfigureNetZor>);
}
