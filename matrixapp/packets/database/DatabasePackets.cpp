/*
 * Ties each command byte of the family to a builder for its Zor class rather than the plain packet
 * class, because the receive action, process(), is overridden in the Zor classes.
 */
#include "matrixapp/packets/database/DatabasePackets.h"

#include "matrixapp/packets/CommandRegistry.h"
#include "matrixapp/packets/database/Database.h"
#include "matrixapp/packets/database/DatabaseClearRequired.h"
#include "matrixapp/packets/database/DatabaseClusterListNet.h"
#include "matrixapp/packets/database/DatabaseResult.h"

void registerDatabasePackets(CommandRegistry& commands) {
  commands.add(Database::kCommand, buildFromBytes<DatabaseZor>);
  commands.add(DatabaseResult::kCommand, buildFromBytes<DatabaseResultZor>);
  commands.add(DatabaseClearRequired::kCommand, buildFromBytes<DatabaseClearRequiredZor>);
  commands.add(DatabaseClusterListNet::kCommand, buildFromBytes<DatabaseClusterListNetZor>);
}
