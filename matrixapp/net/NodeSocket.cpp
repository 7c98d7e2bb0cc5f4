/*
 * Shutting down without closing keeps the descriptor's number from being reused meanwhile.
 */
#include "matrixapp/net/NodeSocket.h"

#include <sys/socket.h>

void NodeSocket::shutdown() { ::shutdown(fd_, SHUT_RDWR); }
