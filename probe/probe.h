#pragma once

/// The probe library: everything a build probe's main routine calls.
///   run_program             runs the routine; every failure a failed build
///   query_compiler_version  the compiler's minor version and channel
///   emit_directive          one "cargo:" line on standard output
///   require_env_text        a required environment variable as text
///   fail_build              a one-line diagnostic and status 101

#include "probe/compiler_version.h"
#include "probe/directive.h"
#include "probe/env.h"
#include "probe/program.h"
