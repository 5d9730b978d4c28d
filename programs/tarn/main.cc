/*
 * Passes argv to the tarn probe and exits with its result.
 */
#include "programs/entries.h"

int main(int /*argc*/, char** argv) { return tarn_probe_main(argv); }
