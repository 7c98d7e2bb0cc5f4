/*
 * Process entry point; the exit status is what MenuProgram::main() returns.
 */
#include "menu/MenuProgram.h"

int main(int argc, char** argv) { return MenuProgram::main(argc, argv); }
