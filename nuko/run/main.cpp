/*
 * Passes the arguments unchanged to runNuko and exits with its result.
 */
#include "nuko/run/run.h"

int main(int argc, char** argv) { return nuko::runNuko(argc, argv); }
