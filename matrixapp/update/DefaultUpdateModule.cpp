/*
 * Gives each call its own implementation object on the stack, so concurrent updates share no stage
 * or monitor pointer.
 */
#include "matrixapp/update/DefaultUpdateModule.h"

#include "matrixapp/update/DefaultUpdateModuleImpl.h"

int32_t DefaultUpdateModule::update(const std::string& deviceName, const std::string& fileName,
                                    const uint8_t* sourceUid, ProgressMonitor* monitor) {
  DefaultUpdateModuleImpl module;
  return module.update(deviceName, fileName, sourceUid, monitor);
}
