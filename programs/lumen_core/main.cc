/*
 * Passes argv to the shared entry, whose result becomes the exit status.
 */
#include "programs/entries.h"

int main(int /*argc*/, char** argv) { return lumen_core_probe_main(argv); }
