/*
 * Connects the command bytes of the system family to the functions that build packets from
 * received bytes. The caller passes in the registry, which gets one builder for each command
 * listed here.
 */
#include "matrixapp/packets/system/SystemPackets.h"

#include "matrixapp/packets/CommandRegistry.h"
#include "matrixapp/packets/system/System.h"
#include "matrixapp/packets/system/SystemAutoLogin.h"
#include "matrixapp/packets/system/SystemDiscovery.h"
#include "matrixapp/packets/system/SystemDismissServer.h"
#include "matrixapp/packets/system/SystemDismissUser.h"
#include "matrixapp/packets/system/SystemForce.h"
#include "matrixapp/packets/system/SystemInfo.h"
#include "matrixapp/packets/system/SystemLoginQuery.h"
#include "matrixapp/packets/system/SystemResult.h"
#include "matrixapp/packets/system/SystemUserSettings.h"
#include "matrixapp/packets/system/SystemUserStatus.h"

void registerSystemPackets(CommandRegistry& commands) {
  // The key is the constant of the plain class while the builder makes the Zor class, as with
  // SystemResult (0x81) and SystemResultZor. The two names on a line must belong together, or
  // received bytes would be parsed with another packet's layout.
  commands.add(System::kCommand, buildFromBytes<SystemZor>);
  commands.add(SystemResult::kCommand, buildFromBytes<SystemResultZor>);
  commands.add(SystemLoginQuery::kCommand, buildFromBytes<SystemLoginQueryZor>);
  commands.add(SystemForce::kCommand, buildFromBytes<SystemForceZor>);
  commands.add(SystemUserSettings::kCommand, buildFromBytes<SystemUserSettingsZor>);
  commands.add(SystemUserStatus::kCommand, buildFromBytes<SystemUserStatusZor>);
  commands.add(SystemDismissUser::kCommand, buildFromBytes<SystemDismissUserZor>);
  commands.add(SystemDismissServer::kCommand, buildFromBytes<SystemDismissServerZor>);
  commands.add(SystemDiscovery::kCommand, buildFromBytes<SystemDiscoveryZor>);
  commands.add(SystemInfo::kCommand, buildFromBytes<SystemInfoZor>);
  commands.add(SystemAutoLogin::kCommand, buildFromBytes<SystemAutoLoginZor>);
}
