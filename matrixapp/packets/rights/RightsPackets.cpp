/*
 * Ties each command code of the family to the function that builds its packet from received bytes.
 * The code comes from the plain packet type while the object built is its Zor counterpart, so the
 * two names on a line must belong together. The calls share nothing but the registry, and a packet
 * type added to the family needs its own line here.
 */
#include "matrixapp/packets/rights/RightsPackets.h"

#include "matrixapp/packets/CommandRegistry.h"
#include "matrixapp/packets/rights/DatabaseDeleteServers.h"
#include "matrixapp/packets/rights/DatabaseDeleteServersNet.h"
#include "matrixapp/packets/rights/DatabaseHotkeys.h"
#include "matrixapp/packets/rights/DatabaseRights.h"
#include "matrixapp/packets/rights/DatabaseRightsNet.h"
#include "matrixapp/packets/rights/DatabaseServerList.h"
#include "matrixapp/packets/rights/DatabaseServerListNet.h"
#include "matrixapp/packets/rights/DatabaseUserData.h"

void registerRightsPackets(CommandRegistry& commands) {
  commands.add(DatabaseRights::kCommand, buildFromBytes<DatabaseRightsZor>);
  commands.add(DatabaseRightsNet::kCommand, buildFromBytes<DatabaseRightsNetZor>);
  commands.add(DatabaseHotkeys::kCommand, buildFromBytes<DatabaseHotkeysZor>);
  commands.add(DatabaseUserData::kCommand, buildFromBytes<DatabaseUserDataZor>);
  commands.add(DatabaseDeleteServers::kCommand, buildFromBytes<DatabaseDeleteServersZor>);
  commands.add(DatabaseDeleteServersNet::kCommand, buildFromBytes<DatabaseDeleteServersNetZor>);
  commands.add(DatabaseServerList::kCommand, buildFromBytes<DatabaseServerListZor>);
  commands.add(DatabaseServerListNet::kCommand, buildFromBytes<DatabaseServerListNetZor>);
}
