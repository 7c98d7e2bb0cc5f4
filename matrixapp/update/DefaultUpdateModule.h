// The update module of the switch: each update runs on a fresh
// DefaultUpdateModuleImpl, so no state is kept between files. Stateless;
// safe from any number of station threads at once.
#pragma once

#include "matrixapp/update/UpdateModule.h"

class DefaultUpdateModule : public UpdateModule {
 public:
  [[nodiscard]] int32_t update(const std::string& deviceName, const std::string& fileName,
                               const uint8_t* sourceUid, ProgressMonitor* monitor) override;
};
