/*
 * Passes argv to the ondra probe and exits with its result.
 */
#include "programs/entries.h"

int main(int /*argc*/, char** argv) { return ondra_probe_main(argv); }
