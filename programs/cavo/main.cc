/*
 * Passes argv to the shared entry and exits with the status it returns.
 */
#include "programs/entries.h"

int main(int /*argc*/, char** argv) { return cavo_probe_main(argv); }
