/*
 * Prints the queues' trace lines from plain functions, so the templates in the header share one
 * copy for every item type; put() calls them after letting its lock go.
 */
#include "matrixapp/sync/ControllerQueue.h"

#include "matrixapp/base/Debug.h"

namespace controller_queue {

void reportUnusableSize(int32_t maxQueueSize) {
  Diag() << "ControllerQueue::ControllerQueue: maxQueueSize=" << maxQueueSize;
}

void reportFull() { writeDiagLine("ControllerQueue::put() - queue full"); }

void reportSize(size_t stored) { Diag() << "ControllerQueue::put() - queue size() is " << stored; }

}  // namespace controller_queue
