// Request codes and argument records of the unit's device drivers. Records
// are in the processor's native byte order (big-endian on the unit). Codes
// repeat between devices (0x80046d01 is a "/dev/di" and a "/dev/ms"
// request): always know which device a descriptor belongs to.
#pragma once

#include <cstdint>

namespace platform {
namespace req {

// Data links "/dev/dlout0".."/dev/dlout15" and "/dev/dlin0".."/dev/dlin63".
// The time-outs are milliseconds of unit time, -1 waits for ever; the
// argument is an int, by value (ioctlValue) or by address (ioctl).
constexpr unsigned long kLinkSetReadTimeout = 0x80046c03;
constexpr unsigned long kLinkSetWriteTimeout = 0x80046c04;
// No argument; the result is the number of received bytes waiting.
constexpr unsigned long kLinkBytesAvailable = 0x20006c09;

// Unit control "/dev/zor". The three link requests take an int (0 or 1).
constexpr unsigned long kZorReboot = 0x20007201;
constexpr unsigned long kZorAllLinksOff = 0x80047202;
constexpr unsigned long kZorServerLinksOn = 0x80047203;
constexpr unsigned long kZorAllLinksOn = 0x80047204;

// Device information "/dev/di".
constexpr unsigned long kDiGetDeviceInfo = 0x80046d01;     // DeviceInfo*
constexpr unsigned long kDiGetServerBitmap = 0x80046d03;   // uint32_t[2], high word first
constexpr unsigned long kDiGetStationBitmap = 0x80046d04;  // uint16_t*

// Crosspoint matrix "/dev/ms"; every request takes a SwitchSettings*.
constexpr unsigned long kMsGet = 0x80046d01;
constexpr unsigned long kMsAdd = 0x80046d02;
constexpr unsigned long kMsRemove = 0x80046d03;
constexpr unsigned long kMsChangePod = 0x80046d04;

// Front-panel LEDs "/dev/led".
constexpr unsigned long kLedSetBuffer = 0x80046c02;     // LedWrite*
constexpr unsigned long kLedCommit = 0x20006c03;        // no argument
constexpr unsigned long kLedClear = 0x20006c04;         // no argument
constexpr unsigned long kLedGetBoardInfo = 0x80046c05;  // LedBoardInfo*

// FPGA "/dev/fpga".
constexpr unsigned long kFpgaIsLoaded = 0x20007002;       // no argument; result != 0: loaded
constexpr unsigned long kFpgaWriteRegister = 0x80047005;  // FpgaRegisterWrite*

}  // namespace req

// Filled by kDiGetDeviceInfo.
struct DeviceInfo {
  uint32_t cipSidePorts;          // server-side links: 16, 32, 42 or 64
  uint32_t kivSidePorts;          // user-station links: 4, 8 or 16
  uint32_t boardRevisions;        // low 16 bits main board, high 16 bits extension board
  uint32_t syncMuxFpgaRevision;   // low 16 bits
  uint32_t dataMuxFpgaRevision;   // low 16 bits
  uint32_t dataLinkFpgaRevision;  // low 16 bits
};
static_assert(sizeof(DeviceInfo) == 24, "six 32-bit words");

// Argument of every crosspoint request.
struct SwitchSettings {
  int32_t cipSide;   // server port - 129; 255: no output
  int32_t kivSide;   // user port - 1
  int32_t settings;  // 0 nothing, 1 video, 7 video with keyboard and mouse
};
static_assert(sizeof(SwitchSettings) == 12, "three 32-bit words");

constexpr int32_t kNoOutput = 255;
constexpr int32_t kSettingsNone = 0;
constexpr int32_t kSettingsVideo = 1;
constexpr int32_t kSettingsVideoAndPod = 7;

// Layout of the LED board.
struct LedBoardInfo {
  int32_t minIndex;
  int32_t maxIndex;
  int32_t firstCip;  // LED of server port 129
  int32_t numCip;
  int32_t firstKiv;  // LED of user port 1
  int32_t numKiv;
  int32_t power;  // power LED: 2 on, 3 off
};
static_assert(sizeof(LedBoardInfo) == 28, "seven 32-bit words");

struct LedWrite {
  uint32_t index;
  uint32_t value;
};

// Argument of kFpgaWriteRegister: `length` 16-bit words from `data` go to
// register `reg`.
struct FpgaRegisterWrite {
  uint32_t reg;
  uint32_t length;
  const uint16_t* data;
};

}  // namespace platform
