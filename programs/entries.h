#pragma once

// The programs' main routines as C functions: what each program's own
// main calls, and what a build script calls through the Rust crate. Each
// answers the exit status and throws nothing. `argv` is main's argument
// vector, or null inside a build script, where diagnostics then name the
// program by its deliverable name rather than the build script's.

extern "C" {
int tarn_probe_main(const char* const* argv) noexcept;
int mirel_probe_main(const char* const* argv) noexcept;
int mirel_derive_probe_main(const char* const* argv) noexcept;
int ondra_probe_main(const char* const* argv) noexcept;
int cavo_probe_main(const char* const* argv) noexcept;
int lumen_core_probe_main(const char* const* argv) noexcept;
int pellam_gen_main(const char* const* argv) noexcept;
}
