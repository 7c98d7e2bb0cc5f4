/*
 * Tags outgoing payloads and checks or strips the tag on incoming ones. Adding and matching go
 * through refresh(), which reloads the ID from the EEPROM first; removing only checks the length,
 * so callers match before they strip.
 */
#include "matrixapp/db/ConfigIdFilter.h"

#include <cstring>

#include "matrixapp/base/Debug.h"
#include "matrixapp/base/Installed.h"
#include "matrixapp/db/EepromHandler.h"

ConfigIdFilter& ConfigIdFilter::instance() {
  return Installed<ConfigIdFilter>::getOrDie("ConfigIdFilter");
}

ConfigIdFilter* ConfigIdFilter::install(ConfigIdFilter* object) {
  return Installed<ConfigIdFilter>::exchange(object);
}

bool ConfigIdFilter::getConfigId() {
  uint8_t id[EepromHandler::kConfigIdSize];
  if (!EepromHandler::instance().readConfigId(id)) return false;
  // Locked only after the EEPROM read, so the mutex guards just the cached tag.
  std::lock_guard<std::mutex> lock(mutex_);
  current_ = ConfigId(id[0], id[1], id[2]);
  return true;
}

ConfigId ConfigIdFilter::refresh() {
  // The result is ignored on purpose: after a failed read the previous tag is used.
  getConfigId();
  std::lock_guard<std::mutex> lock(mutex_);
  return current_;
}

void ConfigIdFilter::getCurrentConfigId(ConfigId& id) { id = refresh(); }

bool ConfigIdFilter::addConfigId(uint16_t& count, const uint8_t* payload, uint8_t* buffer) {
  if (count > UINT16_MAX - ConfigId::kSize) return false;
  // Moved before the tag is written, so payload and buffer may overlap. A count of 0 skips the
  // move and allows a null payload.
  if (count > 0) std::memmove(buffer + ConfigId::kSize, payload, count);
  refresh().toBytes(buffer);
  count = static_cast<uint16_t>(count + ConfigId::kSize);
  return true;
}

bool ConfigIdFilter::removeConfigId(int32_t& count, uint8_t* buffer) {
  if (count < static_cast<int32_t>(ConfigId::kSize)) {
    DIAG_IF(CRITICAL_ERRORS) << "ConfigIdFilter::instance().removeConfigId() - Invalid ID Size";
    return false;
  }
  count -= ConfigId::kSize;
  std::memmove(buffer, buffer + ConfigId::kSize, static_cast<size_t>(count));
  return true;
}

bool ConfigIdFilter::matchesConfigId(const uint8_t* buffer, size_t count) {
  if (count < ConfigId::kSize) return false;
  return ConfigId::fromBytes(buffer) == refresh();
}
