/*
 * Hands the command line to veldrix::run and returns its result as exit status.
 */
#include "veldrix/veldrix.h"

int main(int argc, char** argv) { return veldrix::run(argc, argv); }
