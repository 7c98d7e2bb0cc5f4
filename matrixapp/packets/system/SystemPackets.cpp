#include "matrixapp/packets/system/SystemPackets.h"

#include "matrixapp/packets/CommandRegistry.h"
#include "matrixapp/packets/system/System.h"
#include "matrixapp/packets/system/SystemInfo.h"

void registerSystemPackets(CommandRegistry& commands) {
  commands.add(System::kCommand, buildFromBytes<SystemZor>);
  commands.add(SystemInfo::kCommand, buildFromBytes<SystemInfoZor>);
}
