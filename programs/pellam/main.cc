/*
 * Passes argv to the pellam generator and exits with its result.
 */
#include "programs/entries.h"

int main(int /*argc*/, char** argv) { return pellam_gen_main(argv); }
