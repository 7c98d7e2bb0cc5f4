#include "matrixapp/link/PortScanner.h"

#include <fcntl.h>

#include <string>

#include "matrixapp/base/Debug.h"
#include "matrixapp/base/PortNumbers.h"
#include "matrixapp/db/DynamicDB.h"
#include "matrixapp/link/DiInterface.h"
#include "platform/DeviceRequests.h"
#include "platform/Env.h"

namespace {

const char* const kDiDevice = "/dev/di";

std::string bitmapText(uint64_t bitmap, int ports) {
  std::string text = "result ";
  for (int i = 0; i < ports; ++i) text += (bitmap >> i) & 1 ? '1' : '0';
  return text;
}

}  // namespace

PortScanner& PortScanner::instance() {
  static PortScanner scanner;
  return scanner;
}

bool PortScanner::readServerSide(uint64_t& bitmap) {
  DiInterface& di = DiInterface::instance();
  int fd = di.diopen(kDiDevice, O_WRONLY);
  if (fd < 0) return false;
  uint32_t words[2] = {0, 0};  // high word first
  int result = platform::env().ioctl(fd, platform::req::kDiGetServerBitmap, words);
  di.diclose(fd);
  if (result < 0) return false;
  bitmap = (uint64_t{words[0]} << 32) | words[1];
  return true;
}

bool PortScanner::isConnected(int port) {
  if (!DynamicDB::instance().isCipSidePort(port)) return false;
  uint64_t bitmap = 0;
  if (!readServerSide(bitmap)) {
    if (Debug::on(CRITICAL_ERRORS)) Diag() << "PortScanner::isConnected() - can't get result ";
    return false;
  }
  bool connected = (bitmap >> (port - kFirstServerPort)) & 1;
  if (!connected && Debug::on(DISCOVERY))
    Diag() << "PortScanner::isConnected() - Port 0x" << std::hex << port << " Lost "
           << bitmapText(bitmap, 64);
  return connected;
}
