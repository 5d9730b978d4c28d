#pragma once

#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

namespace probe_test {

/// What a program reads, as bits of CataloguedProgram::reads.
enum Reads : unsigned {
  kReadsNothing = 0,
  kReadsCompiler = 1,  ///< RUSTC.
  kReadsTarget = 2,    ///< TARGET.
  kReadsOutDir = 4,    ///< OUT_DIR.
};

/// One row of tests/programs_catalogue.txt: a program, what it reads, a
/// compiler version under which it writes lines, and those lines.
struct CataloguedProgram {
  std::string program;
  unsigned reads = kReadsNothing;  ///< Reads bits.
  /// Files the working directory holds, relative to it.
  std::vector<std::string> files;
  std::string version;  ///< "1.48.0"; empty when the program does not read RUSTC.
  std::string lines;    ///< What it writes on standard output, each line ending in "\n".

  /// The compiler's answer to --version for `version`, `rest` after the number.
  std::string version_text(const std::string& rest = "\n") const {
    return "rustc " + version + rest;
  }

  /// The program's name as a test name: "-" is "_".
  std::string test_name() const;
};

/// Prints the row's program, as a test's parameter.
void PrintTo(const CataloguedProgram& entry, std::ostream* os);

/// The catalogue's rows in its order, read once. A catalogue that cannot be
/// read or holds a faulty row ends the test program, naming the fault: no
/// test would be registered for the programs otherwise.
const std::vector<CataloguedProgram>& catalogue();

/// The catalogue's row of `program`; ends the test program when it has none.
const CataloguedProgram& catalogued(const std::string& program);

/// The rows whose reads include every bit of `all` and none of `none`.
std::vector<CataloguedProgram> catalogued_reading(unsigned all, unsigned none = 0);

/// Makes in `dir`, the program's working directory, what `entry` reads
/// besides RUSTC (its files, the folder "out" for OUT_DIR) and answers the
/// environment entries that name them (TARGET, OUT_DIR).
std::vector<std::string> catalogue_inputs(const CataloguedProgram& entry,
                                          const std::filesystem::path& dir);

/// Parses catalogue text; `where` names it in a fault. Throws
/// std::runtime_error naming the line of a faulty row.
std::vector<CataloguedProgram> parse_catalogue(const std::string& text, const std::string& where);

}  // namespace probe_test
