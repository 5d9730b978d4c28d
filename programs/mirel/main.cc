/*
 * Passes argv to the mirel probe and exits with its result.
 */
#include "programs/entries.h"

int main(int /*argc*/, char** argv) { return mirel_probe_main(argv); }
