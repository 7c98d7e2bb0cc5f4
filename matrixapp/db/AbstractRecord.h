// One record of a flash table: a fixed-size slot image at an absolute flash
// offset. The last byte of every slot is the record marker (0xFF live, any
// other value deleted); bytes that hold no field are 0xFF; a slot whose
// first three bytes are 0xFF is the end marker of its region.
#pragma once

#include <cstddef>
#include <cstdint>

class AbstractRecord {
 public:
  static constexpr uint8_t LIVE_MARKER = 0xFF;
  static constexpr uint8_t DELETED_MARKER = 0x01;

  explicit AbstractRecord(uint32_t address) : address_(address) {}
  virtual ~AbstractRecord() = default;

  // Writes the whole slot image (fields, 0xFF fill, live marker) with one
  // flash write. Refuses an image that would read back as the end marker,
  // since storing it would hide every record behind it from the next scan.
  bool store();
  // Sets deleted and writes the deleted marker into the slot's last byte.
  bool markDeleted();

  // Builds the slot image into `image`, which holds slotSize() bytes.
  void toImage(uint8_t* image) const;

  virtual size_t slotSize() const = 0;
  bool isDeleted() const { return deleted_; }
  uint32_t address() const { return address_; }
  void setAddress(uint32_t address) { address_ = address; }

  // Whether a slot image is the end marker (its first three bytes 0xFF).
  static bool isEndMarker(const uint8_t* image);

 protected:
  // Writes the record's fields into an image already filled with 0xFF.
  virtual void writeFields(uint8_t* image) const = 0;

 private:
  bool deleted_ = false;
  uint32_t address_;
};

// Little-endian 16-bit fields of the record images.
inline void putLe16(uint8_t* at, uint16_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
}
inline uint16_t getLe16(const uint8_t* at) { return static_cast<uint16_t>(at[0] | (at[1] << 8)); }
