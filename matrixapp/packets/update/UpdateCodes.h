// The coded one-byte fields of the update control packets with their
// printed names. Fields are held as 32-bit integers and sent as their low
// byte; a value outside a table is carried unchanged and prints without a
// name.
#pragma once

#include <cstdint>

// The purpose or result byte of SoftwareUpgrade (0x4D) and
// SoftwareUpdateMultipleNet (0x4E).
struct SoftwareUpdatePurpose {
  enum : int32_t {
    SUCCESS = 0,
    INVALID_DEVICE = 1,
    INVALID_PATHNAME = 2,
    INVALID_UID = 3,
    FAILED_TO_OPEN_FILE = 4,
    INVALID_UPDATE_FILE = 5,
    FAILED_TO_OPEN_DEVICE = 6,
    TRANSMISSION_FAILED = 7,
    UNKNOWN_ERROR = 8,
    CIP_DATALINK_DOWN = 32,
    NO_RESPONSE_FROM_CIP = 33,
    CIP_UPDATE_FAILED = 34,
    REFUSE_INVALID = 144,
    CANCEL_REQUEST = 147,
    CANCEL_DONE = 148,
    START_UPGRADE = 149,
    UPGRADE_ENDED = 150,
    UPGRADE_STARTED = 151,
    GET_RESULTS = 152,
    BUSY = 153,
  };
  // The name as SoftwareUpgrade prints it ("REFUSE INVALID" for 144).
  static const char* upgradeName(int32_t purpose);
  // The name as SoftwareUpdateMultipleNet prints it ("REFUSE_INVALID").
  static const char* multipleNetName(int32_t purpose);
};

// The per-device fail code of SoftwareUpdateResultNet (0x4F).
struct SoftwareUpdateFailCode {
  enum : int32_t {
    INVALID_DEVICE = 1,
    INVALID_PATHNAME = 2,
    INVALID_UID = 3,
    FAILED_TO_OPEN_FILE = 4,
    INVALID_UPDATE_FILE = 5,
    FAILED_TO_OPEN_DEVICE = 6,
    TRANSMISSION_FAILED = 7,
    UNKNOWN_ERROR = 8,
    CIP_DATALINK_DOWN = 32,
    NO_RESPONSE_FROM_CIP = 33,
    CIP_UPDATE_FAILED = 34,
    NOT_FOUND = 112,
    IN_PROGRESS = 113,
    CANCELLED = 114,
  };
  // "NOT_DEFINED" for a code outside the table.
  static const char* name(int32_t code);
};

// The action byte of SoftwareUpdateStatus (0x44): SET, GET, RESPONSE as in
// PacketAction; the name carries its closing bracket ("GET]").
struct SoftwareUpdateStatusAction {
  static const char* name(int32_t action);
};

// The transfer-type byte of the transfer packets.
struct TransferType {
  enum : int32_t {
    FIRMWARE = 1,
    FPGA = 2,
    APP = 3,
    BOOT = 4,
    CPLD = 5,
    APP_SETTINGS = 8,
    SYSTEM_TABLE = 9,
    COPROCESSOR1 = 12,
    COPROCESSOR2 = 13,
  };
  static const char* name(int32_t type);
};

// The exception byte of TransferException and TransferExceptionUid.
struct TransferExceptionCode {
  enum : int32_t {
    COMPLETE = 0,
    NOT_SUPPORTED = 1,
    SEQUENCE_ERROR = 2,
    START_FILE = 3,
    DELETE_FILE = 4,
    RESTART = 5,
    BUSY = 6,
    FORCE_BOOT = 7,
  };
  static const char* name(int32_t code);
};

// Data byte 1 of a TransferSend; the name carries its closing bracket and
// is "INVALID]" for a code outside the table.
struct ScpCode {
  enum : int32_t {
    PROGRAM_INIT = 17,
    DOWNLOAD = 18,
    SECTOR_DONE = 19,
    RUN = 20,
    VERSION = 21,
    BOOT_VERSION = 23,
    PROGRAM_FPGA_INIT = 26,
    PROGRAM_FPGA = 27,
    SYSTEM_ID = 47,
    ASSIGN_UID = 64,
    PRODUCT_QUERY = 110,
  };
  static const char* name(int32_t code);
};
