/*
 * Ties each command byte of the user family to a function that builds its packet from received
 * bytes.
 */
#include "matrixapp/packets/user/UserPackets.h"

#include "matrixapp/packets/CommandRegistry.h"
#include "matrixapp/packets/user/DatabaseDeleteUser.h"
#include "matrixapp/packets/user/DatabaseNewUser.h"
#include "matrixapp/packets/user/DatabaseUpdateName.h"
#include "matrixapp/packets/user/DatabaseUpdateUser.h"
#include "matrixapp/packets/user/DatabaseUserList.h"
#include "matrixapp/packets/user/DatabaseUserListNet.h"

void registerUserPackets(CommandRegistry& commands) {
  // The command number comes from the base class, but the type built is the derived Zor, as that
  // one holds the process() that acts on the packet.
  commands.add(DatabaseNewUser::kCommand, buildFromBytes<DatabaseNewUserZor>);
  commands.add(DatabaseUpdateUser::kCommand, buildFromBytes<DatabaseUpdateUserZor>);
  commands.add(DatabaseDeleteUser::kCommand, buildFromBytes<DatabaseDeleteUserZor>);
  commands.add(DatabaseUpdateName::kCommand, buildFromBytes<DatabaseUpdateNameZor>);
  commands.add(DatabaseUserList::kCommand, buildFromBytes<DatabaseUserListZor>);
  commands.add(DatabaseUserListNet::kCommand, buildFromBytes<DatabaseUserListNetZor>);
}
