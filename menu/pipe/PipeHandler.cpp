/*
 * Sends application packets to the main application and reads message headers from it, over one
 * socket wrapped in two data streams. Construction waits for both pipes and then empties the
 * input, so a finished handler is ready for use. To send, setUid() picks the destination,
 * sendControl() builds the shared packet, and sendPacket() puts a header sized from that packet in
 * front.
 */
#include "menu/pipe/PipeHandler.h"

#include <algorithm>

#include "lib/lang/Exception.h"
#include "menu/MenuSettings.h"

using classlib::String;

PipeHandler::PipeHandler() : PipeHandler(kInputPath, kOutputPath, MenuSettings().mainAppWaitMs()) {}

PipeHandler::PipeHandler(const String& inputPath, const String& outputPath, int readyLimitMs)
    : socket_(std::make_unique<PipeSocket>(inputPath, outputPath, readyLimitMs)),
      output_(std::make_unique<classlib::DataOutputStream>(socket_->getOutputStream())),
      input_(std::make_unique<classlib::DataInputStream>(socket_->getInputStream())) {
  socket_->waitForSocketReady();
  drainInput();
}

PipeHandler::~PipeHandler() {
  socket_->close();
  // The data streams were built on the socket's streams, so they go before it.
  input_.reset();
  output_.reset();
  socket_.reset();
}

const classlib::CorvaneUid PipeHandler::kThisSwitchUid(0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF2,
                                                       0x00, true);

void PipeHandler::setUid(const classlib::CorvaneUid& uid) {
  destination_ = uid.isValid() ? uid : kThisSwitchUid;
}

void PipeHandler::sendControl(uint8_t purpose) {
  packet_.buildControl(&classlib::CorvaneUid::menuSourceUid, &destination_, purpose);
  sendPacket();
}

void PipeHandler::sendPacket() {
  header_.setParameters(PipePacketHeader::kPacketProtocol, packet_.getLength());
  header_.writeTo(output_.get());
  packet_.writeTo(output_.get());
}

const PipePacketHeader& PipeHandler::receivePipePacketHeader(int protocolId) {
  header_.readFrom(input_.get());
  if (header_.getProtocolId() == protocolId) return header_;
  // Dropping the data leaves the input at the start of the next message, so the caller can go on
  // after the exception.
  skip(header_.getDataLength());
  throw new classlib::IoException("PipeHandler::receivePipePacketHeader: unexpected protocol");
}

void PipeHandler::skip(int count) {
  while (count >= 1) {
    const int read = input_->read(scratch_, std::min(count, kScratchSize));
    if (read < 0) throw new classlib::EofException("PipeHandler::skip");
    count -= read;
  }
}

void PipeHandler::drainInput() {
  const int timeout = socket_->getReadTimeout();
  // With a timeout of 0 a read takes what is there and throws at once on an empty pipe, which is
  // what ends the endless loop below.
  socket_->setReadTimeout(0);
  try {
    for (;;) skip(kScratchSize);
  } catch (classlib::Exception* e) {
    delete e;  // normally the poll of an empty pipe
  }
  socket_->setReadTimeout(timeout);
}
