// tests/programs_catalogue.txt, read for the black-box suites.

#include "tests/catalogue.h"

#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <sstream>
#include <stdexcept>

#include "tests/program_runner.h"

namespace probe_test {

namespace fs = std::filesystem;

namespace {

/// `text` split at `separator`.
std::vector<std::string> split(const std::string& text, char separator) {
  // Empty text gives no parts, and a separator at the end adds no empty part, though one in the
  // middle does: "a,,b" gives three parts and "a,b," gives two.
  std::vector<std::string> parts;
  std::string part;
  std::istringstream stream(text);
  while (std::getline(stream, part, separator)) parts.push_back(part);
  return parts;
}

/// True for a version number "1.N.P" of decimal digits.
bool is_version(const std::string& word) {
  const std::vector<std::string> parts = split(word, '.');
  // "1.48.0." also splits into three parts, so the final dot needs its own check. The count comes
  // first, which keeps back() away from an empty word.
  if (parts.size() != 3 || word.back() == '.') return false;
  for (const std::string& part : parts) {
    if (part.empty() || part.find_first_not_of("0123456789") != std::string::npos) return false;
  }
  return parts[0] == "1";
}

/// Fails the test program with `message`: the catalogue is read while the
/// tests are registered, where no test can fail yet.
[[noreturn]] void stop(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::exit(1);
}

}  // namespace

// GoogleTest names cannot hold "-". Programs that differ only in "-" against "_" would get the
// same test name.
std::string CataloguedProgram::test_name() const {
  std::string name = program;
  for (char& c : name) {
    if (c == '-') c = '_';
  }
  return name;
}

void PrintTo(const CataloguedProgram& entry, std::ostream* os) { *os << entry.program; }

// Sorts each line into one of three kinds: blank or comment, continuation of the latest row, or
// new row. The first fault throws, so a caller never gets part of a catalogue.
std::vector<CataloguedProgram> parse_catalogue(const std::string& text, const std::string& where) {
  std::vector<CataloguedProgram> rows;
  std::istringstream lines(text);
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    // Splitting into words would skip the carriage return anyway; removing it keeps it out of the
    // fault message.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const auto fault = [&](const std::string& what) {
      std::string message = where;
      message.append(":").append(std::to_string(number)).append(": ").append(what);
      throw std::runtime_error(message.append(": ").append(line));
    };
    std::istringstream words_of(line);
    std::vector<std::string> words;
    for (std::string word; words_of >> word;) words.push_back(word);
    // A "#" starts a comment only in the first column; after a space or tab it is read as output
    // of the row above.
    if (words.empty() || line[0] == '#') continue;
    if (line[0] == ' ' || line[0] == '\t') {
      // More lines of the row above.
      if (rows.empty()) fault("more lines before any row");
      // Every word becomes a line of its own, so an expected line cannot contain a space: "  a b"
      // adds "a\nb\n".
      for (const std::string& word : words) rows.back().lines += word + "\n";
      continue;
    }
    // The fourth word is the first output line, so a row needs at least one; "-" fills a column
    // that has nothing to say.
    if (words.size() < 4) fault("not \"program reads version lines...\"");
    CataloguedProgram row;
    row.program = words[0];
    for (const CataloguedProgram& earlier : rows) {
      if (earlier.program == row.program) fault("a second row of " + row.program);
    }
    if (words[1] != "-") {
      for (const std::string& input : split(words[1], ',')) {
        if (input == "RUSTC") {
          row.reads |= kReadsCompiler;
        } else if (input == "TARGET") {
          row.reads |= kReadsTarget;
        } else if (input == "OUT_DIR") {
          row.reads |= kReadsOutDir;
        } else if (input.find('/') != std::string::npos && input[0] != '/' &&
                   input.find("..") == std::string::npos) {
          // The slash is required, so a misspelled variable name or a bare file name is a fault
          // instead of a file. Refusing a leading slash and ".." keeps the path below the working
          // directory.
          row.files.push_back(input);
        } else {
          fault("not RUSTC, TARGET, OUT_DIR or a relative path: " + input);
        }
      }
    }
    // The version column must agree with the reads column, which leaves version empty exactly when
    // the program does not read RUSTC.
    if ((row.reads & kReadsCompiler) != 0) {
      if (!is_version(words[2])) fault("a program that reads RUSTC needs a version 1.N.P");
      row.version = words[2];
    } else if (words[2] != "-") {
      fault("a program that does not read RUSTC has the version -");
    }
    for (size_t i = 3; i < words.size(); ++i) row.lines += words[i] + "\n";
    rows.push_back(row);
  }
  if (rows.empty()) throw std::runtime_error(where + ": no program");
  return rows;
}

const std::vector<CataloguedProgram>& catalogue() {
  // Filled on the first call and kept until the program ends, so references to its rows stay
  // valid. Exceptions are caught here because they would otherwise escape during test
  // registration.
  static const std::vector<CataloguedProgram> rows = [] {
    try {
      return parse_catalogue(read_file(build_path(PROBE_CATALOGUE)), PROBE_CATALOGUE);
    } catch (const std::exception& e) {
      stop(std::string("the test catalogue: ") + e.what());
    }
  }();
  return rows;
}

const CataloguedProgram& catalogued(const std::string& program) {
  for (const CataloguedProgram& row : catalogue()) {
    if (row.program == program) return row;
  }
  stop(std::string(PROBE_CATALOGUE) + " has no row of " + program);
}

std::vector<CataloguedProgram> catalogued_reading(unsigned all, unsigned none) {
  std::vector<CataloguedProgram> rows;
  for (const CataloguedProgram& row : catalogue()) {
    // With `all` 3 and `none` 4, a row reading 3 is taken and one reading 7 is not. Zero for both
    // takes every row.
    if ((row.reads & all) == all && (row.reads & none) == 0) rows.push_back(row);
  }
  return rows;
}

// RUSTC gets no entry here, so a caller must supply the compiler itself for a row that reads it.
std::vector<std::string> catalogue_inputs(const CataloguedProgram& entry, const fs::path& dir) {
  std::vector<std::string> env;
  if ((entry.reads & kReadsTarget) != 0) env.push_back("TARGET=x86_64-unknown-linux-gnu");
  if ((entry.reads & kReadsOutDir) != 0) {
    fs::create_directories(dir / "out");
    env.push_back("OUT_DIR=" + text_of(dir / "out"));
  }
  for (const std::string& file : entry.files) {
    const fs::path path = dir / path_of(file);
    // A listed path contains a slash, so its folders are made before the file is written.
    fs::create_directories(path.parent_path());
    write_file(path, "");
  }
  return env;
}

}  // namespace probe_test
