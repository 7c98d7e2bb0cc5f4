#include "matrixapp/core/NodeSocket.h"

#include <sys/socket.h>

// Ends traffic both ways; the descriptor itself stays open until closed.
void NodeSocket::shutdown() { ::shutdown(fd_, SHUT_RDWR); }
