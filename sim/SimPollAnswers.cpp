/*
 * Answers polls and spots repeated frames by comparing each sequence number with the last one
 * seen, which polls and application messages share.
 */
#include "sim/SimPollAnswers.h"

namespace sim {

void SimPollAnswers::answerPoll(SimLinkPeer& peer, uint8_t sequence, std::deque<Bytes>& queue,
                                std::mutex& queueLock) {
  // After AckIdle nothing is kept, so a repeated poll looks in the queue again.
  const bool repeat = sequence == lastSequence_ && !lastAnswer_.empty();
  lastSequence_ = sequence;
  if (!repeat) {
    std::lock_guard<std::mutex> hold(queueLock);
    lastAnswer_.clear();
    if (!queue.empty()) {
      lastAnswer_ =
          SimLinkPeer::frameBytes(BdtpFrameType::ApplicationMessage, sequence, queue.front());
      queue.pop_front();
    }
  }
  if (lastAnswer_.empty()) {
    peer.sendAck(sequence, BdtpAckCode::AckIdle);
  } else {
    peer.sendRaw(lastAnswer_);
  }
}

bool SimPollAnswers::answeredAsRepeat(SimLinkPeer& peer, uint8_t sequence) {
  const bool repeat = sequence == lastSequence_;
  lastSequence_ = sequence;
  lastAnswer_.clear();
  if (repeat) peer.sendAck(sequence, BdtpAckCode::AckRetry);
  return repeat;
}

void SimPollAnswers::forget() {
  // -1 equals no uint8_t sequence, so the next frame counts as new.
  lastSequence_ = -1;
  lastAnswer_.clear();
}

}  // namespace sim
