// dirgated: checks directory logins for dirgatec on the unit's socket.
#include "dirgate/daemon/DirgateDaemon.h"

int main(int argc, char** argv) { return runDaemon(argc, argv); }
