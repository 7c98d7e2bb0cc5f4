// The front-panel LEDs through "/dev/led": one LED per user-station port,
// one per server port and the power LED. Values set reach the board at the
// next commit, whoever makes it. No lock: each call is one driver request.
#pragma once

#include <cstdint>

#include "platform/DeviceRequests.h"

class LedHandler {
 public:
  // Port LED values; the power LED takes 2 (on) and 3 (off).
  enum : uint32_t { LED_OFF = 0, LED_ON = 1, POWER_ON = 2, POWER_OFF = 3 };

  // The handler main() installed.
  static LedHandler& instance();
  static LedHandler* install(LedHandler* object);
  // Opens the driver read-only and reads the board layout.
  LedHandler();
  LedHandler(const LedHandler&) = delete;
  LedHandler& operator=(const LedHandler&) = delete;
  ~LedHandler();

  bool open(int writeFlag);
  bool setBuffer(uint32_t index, uint32_t value);
  bool commit();
  bool clearLeds();
  // Port 1.. sets LED firstKiv + port - 1, port 129.. LED firstCip + port - 129;
  // neither commits.
  bool setPortLed(int port, bool on);
  bool setPowerLed(bool on);
  // Every port LED on, commit, wait, clear, commit; the result of the last
  // commit.
  bool lampTest(unsigned seconds);

  const platform::LedBoardInfo& boardInfo() const { return info_; }

 private:
  void init();

  int fd_ = -1;
  int infoResult_ = -1;
  platform::LedBoardInfo info_{};
};
