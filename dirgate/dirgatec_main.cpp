// dirgatec: one directory-login check through the local daemon; the exit
// status is the result code.
#include "dirgate/DirgateClient.h"

int main(int argc, char** argv) { return runClient(argc, argv); }
