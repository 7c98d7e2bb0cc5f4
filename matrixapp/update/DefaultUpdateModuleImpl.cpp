/*
 * Checks the device name, the source id and the update file before the socket is opened, then
 * finds the destination, transfers the file and waits for leftover traffic. Before a step runs,
 * stage_ takes the code that the step would fail with, so a classlib exception needs to carry no
 * code of its own. update() catches it and returns stage_.
 */
#include "matrixapp/update/DefaultUpdateModuleImpl.h"

#include <memory>

#include "lib/io/ByteArrayInputStream.h"
#include "lib/io/File.h"
#include "lib/io/FileInputStream.h"
#include "lib/lang/Exception.h"
#include "matrixapp/packets/update/UpdateCodes.h"
#include "matrixapp/update/UpdateFileCheck.h"
#include "matrixapp/update/engine/PaxonSocket.h"
#include "matrixapp/update/engine/PreUpdateStateMachine.h"
#include "matrixapp/update/engine/UpdateStateMachine.h"
#include "platform/Env.h"

namespace default_update_module_impl {

// The caller's source id must have at least this many readable bytes; no length is passed along
// with the pointer.
constexpr int kUidSize = 8;

// Closes the socket when a step fails, then lets the failure go on.
template <class Step>
void closingOnFailure(PaxonSocket& socket, Step step) {
  try {
    step();
  } catch (classlib::Throwable*) {
    try {
      socket.close();
    } catch (classlib::Throwable* closeFailure) {
      // A failed close is dropped so that it cannot replace the failure that led here.
      delete closeFailure;
    }
    // Rethrows the step's own exception; the inner handler has ended by now.
    throw;
  }
}

}  // namespace default_update_module_impl

int32_t DefaultUpdateModuleImpl::update(const std::string& deviceName, const std::string& fileName,
                                        const uint8_t* sourceUid, ProgressMonitor* monitor) {
  monitor_ = monitor;
  stage_ = SoftwareUpdatePurpose::SUCCESS;
  try {
    checkDeviceName(deviceName);
    classlib::CorvaneUid source;
    readSourceUid(source, sourceUid);
    checkUpdateFile(fileName);
    run(deviceName, fileName, source);
  } catch (classlib::Throwable* failure) {
    // Failures are thrown as pointers made with new, so the last handler has to delete them.
    delete failure;
    // A failure can arrive while stage_ still says SUCCESS, as when drain() throws; without this
    // line it would be returned as success.
    if (stage_ == SoftwareUpdatePurpose::SUCCESS) stage_ = SoftwareUpdatePurpose::UNKNOWN_ERROR;
  }
  return stage_;
}

void DefaultUpdateModuleImpl::checkDeviceName(const std::string& deviceName) {
  stage_ = SoftwareUpdatePurpose::INVALID_DEVICE;
  if (deviceName.empty())
    throw new classlib::NullPointerException("DefaultUpdateModuleImpl::checkDeviceName");
  const classlib::File device(deviceName.c_str());
  // What is left is a path that exists and is neither a regular file nor a directory, such as a
  // device node.
  if (!device.exists() || device.isFile() || device.isDirectory())
    throw new classlib::RuntimeException("DefaultUpdateModuleImpl::checkDeviceName");
  stage_ = SoftwareUpdatePurpose::SUCCESS;
}

void DefaultUpdateModuleImpl::readSourceUid(classlib::CorvaneUid& uid, const uint8_t* bytes) {
  stage_ = SoftwareUpdatePurpose::INVALID_UID;
  if (!bytes) throw new classlib::NullPointerException("DefaultUpdateModuleImpl::readSourceUid");
  classlib::ByteArrayInputStream in(bytes, default_update_module_impl::kUidSize);
  uid.readFrom(in);
  stage_ = SoftwareUpdatePurpose::SUCCESS;
}

void DefaultUpdateModuleImpl::checkUpdateFile(const std::string& fileName) {
  // The check's own code becomes the result; the exception below only ends the run before the
  // socket is opened.
  stage_ = UpdateFileCheck().check(fileName.c_str());
  if (stage_ != SoftwareUpdatePurpose::SUCCESS)
    throw new classlib::IoException("DefaultUpdateModuleImpl::checkUpdateFile");
}

void DefaultUpdateModuleImpl::run(const std::string& deviceName, const std::string& fileName,
                                  const classlib::CorvaneUid& sourceUid) {
  // Covers the socket's constructor, which runs outside closingOnFailure() because there is no
  // socket to close yet.
  stage_ = SoftwareUpdatePurpose::FAILED_TO_OPEN_DEVICE;
  PaxonSocket socket(deviceName.c_str(), sourceUid);
  classlib::CorvaneUid destination;
  default_update_module_impl::closingOnFailure(socket, [&] {
    findDestinationUid(socket, sourceUid, destination);
    transfer(socket, fileName, sourceUid, destination);
    // transfer() leaves TRANSMISSION_FAILED behind even when it works, so success is set here,
    // once it has returned.
    stage_ = SoftwareUpdatePurpose::SUCCESS;
    drain(socket);
  });
}

void DefaultUpdateModuleImpl::findDestinationUid(PaxonSocket& socket,
                                                 const classlib::CorvaneUid& sourceUid,
                                                 classlib::CorvaneUid& destination) {
  stage_ = SoftwareUpdatePurpose::TRANSMISSION_FAILED;
  PreUpdateStateMachine(socket, sourceUid).getDestinationUid(destination);
  stage_ = SoftwareUpdatePurpose::SUCCESS;
}

void DefaultUpdateModuleImpl::transfer(PaxonSocket& socket, const std::string& fileName,
                                       const classlib::CorvaneUid& sourceUid,
                                       const classlib::CorvaneUid& destination) {
  stage_ = SoftwareUpdatePurpose::FAILED_TO_OPEN_FILE;
  classlib::FileInputStream file(classlib::String(fileName.c_str()));
  // From here the file is open, and later failures count as transmission failures.
  stage_ = SoftwareUpdatePurpose::TRANSMISSION_FAILED;
  UpdateStateMachine machine(&file, socket, sourceUid, destination);
  machine.setProgressMonitor(monitor_);
  machine.performUpdate();
}

void DefaultUpdateModuleImpl::drain(PaxonSocket& socket) {
  // Ends at the first poll without pending traffic, or after kDrainPolls pauses; traffic still
  // pending then is not an error.
  for (int poll = 0; poll < kDrainPolls && socket.hasPendingTraffic(); ++poll)
    platform::env().sleepMs(kDrainPauseMs);
}
