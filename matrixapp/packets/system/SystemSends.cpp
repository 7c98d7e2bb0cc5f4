#include "matrixapp/packets/system/SystemSends.h"

#include <vector>

#include "matrixapp/base/UnitIdentity.h"
#include "matrixapp/packets/PaxonHandlerZor.h"
#include "matrixapp/packets/system/System.h"
#include "matrixapp/packets/system/SystemInfo.h"

void SystemSends::sendGetSystemInfo(PortNumber port, const Uid& destination) {
  printAndSend(SystemZor(destination, GET, System::INFO), port);
}

void SystemSends::sendSystemInfo(PortNumber port, const Uid& destination) {
  const std::vector<uint8_t> list = PaxonHandlerZor::instance().ownBlock();
  SystemInformation info;
  info.read(list.data(), static_cast<int32_t>(list.size()));
  printAndSend(SystemInfoZor(destination, UnitIdentity::instance().systemName(), info), port);
}

void SystemSends::sendDeviceSystemInfo(PortNumber port, const Uid& destination, const Uid& source,
                                       const WideName& name, const SystemInformation& info) {
  printAndSend(SystemInfoZor(destination, source, name, info), port);
}
