// The parts of the test runner that are the same on every platform; the
// rest is in program_runner_posix.cc and program_runner_win32.cc.

#include "tests/program_runner.h"

#include <cstdlib>
#include <fstream>
#include <ostream>
#include <sstream>
#include <stdexcept>

namespace probe_test {

namespace fs = std::filesystem;

// Installs fake compilers with the files that steer them, reads back what they recorded, and works
// out where the programs under test are and how to start them. A fake compiler and its test
// communicate through files sharing one stem, so write_fake_compiler and read_record must both get
// it here: on Windows `rustc.exe` gives `rustc`, and elsewhere the path is unchanged. The folder
// functions choose between the build's programs and those named by PROBE_TEST_BUILD_SCRIPTS, and
// program_command compares against those folders to decide whether an emulator goes in front.
std::string sidecar_stem(const fs::path& compiler) {
  std::string stem = text_of(compiler);
  const std::string suffix = program_file_name("");
  // The size test must come first, because subtracting from a shorter stem would wrap around.
  if (!suffix.empty() && stem.size() >= suffix.size() &&
      stem.compare(stem.size() - suffix.size(), suffix.size(), suffix) == 0) {
    stem.resize(stem.size() - suffix.size());
  }
  return stem;
}

// Binary mode keeps newlines as given on Windows. A failed open leaves the stream in a failed
// state, so the check after the write catches that too.
void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!file) throw std::runtime_error("cannot write " + text_of(path));
}

std::string read_file(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot read " + text_of(path));
  std::ostringstream contents;
  // For an empty file this sets the failure bit on `contents`, which does no harm: str() still
  // returns an empty string.
  contents << file.rdbuf();
  return contents.str();
}

fs::path write_fake_compiler(const fs::path& dir, const std::string& name,
                             const FakeCompiler& fake) {
  fs::path program = dir / path_of(program_file_name(name));
  fs::copy_file(build_path(FAKE_COMPILER), program, fs::copy_options::overwrite_existing);
  fs::permissions(program, fs::perms::owner_all, fs::perm_options::add);
  const std::string stem = sidecar_stem(program);
  // One line of seven fields whose order matters: status 101 with `killed` set and the rest zero
  // or false gives `101 0 0 1 0 0 0`.
  write_file(path_of(stem + ".conf"), std::to_string(fake.exit_status) + " " +
                                          std::to_string(fake.stderr_flood) + " " +
                                          std::to_string(fake.stdout_flood) + " " +
                                          (fake.killed ? "1" : "0") + " " +
                                          std::to_string(fake.pause_ms) + " " +
                                          (fake.reads_input ? "1" : "0") + " " +
                                          (fake.closes_streams_early ? "1" : "0") + "\n");
  // The texts get files of their own, so they may hold spaces and newlines that would break up the
  // line above. Empty ones are written too, replacing those of an earlier fake with the same name.
  write_file(path_of(stem + ".err"), fake.stderr_bytes);
  write_file(path_of(stem + ".out"), fake.stdout_bytes);
  write_file(path_of(stem + ".tail"), fake.tail);
  return program;
}

Record::Record(const std::string& text) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    // Only the first equals sign splits, so `a=b=c` gives key `a` and value `b=c`. A blank line
    // has none and throws.
    const size_t equals = line.find('=');
    if (equals == std::string::npos) throw std::runtime_error("not a record line: " + line);
    lines_.emplace_back(line.substr(0, equals), line.substr(equals + 1));
  }
}

// Values keep the order of the record, repeats included; an unknown key gives an empty list.
std::vector<std::string> Record::all(const std::string& key) const {
  std::vector<std::string> values;
  for (const auto& [line_key, value] : lines_) {
    if (line_key == key) values.push_back(value);
  }
  return values;
}

std::optional<Record> read_record(const fs::path& compiler) {
  const fs::path record = path_of(sidecar_stem(compiler) + ".record");
  // A missing record is an answer, not an error; one that exists but is malformed throws from
  // Record.
  if (!fs::exists(record)) return std::nullopt;
  return Record(read_file(record));
}

void PrintTo(Output output, std::ostream* os) {
  switch (output) {
    case Output::kCaptured: *os << "captured"; return;
    case Output::kClosed: *os << "closed"; return;
    case Output::kNoReader: *os << "no_reader"; return;
    case Output::kFull: *os << "full"; return;
    case Output::kReadOnly: *os << "read_only"; return;
#ifndef _WIN32
    case Output::kFile: *os << "file"; return;
#endif
#ifdef _WIN32
    case Output::kInvalidHandle: *os << "invalid_handle"; return;
#endif
  }
  *os << "unknown";
}

// An empty name yields the bare suffix, which sidecar_stem relies on.
std::string program_file_name(const std::string& name) {
#ifdef _WIN32
  return name + ".exe";
#else
  return name;
#endif
}

fs::path bin_dir() {
  // The check also guards getenv's result, which is null when the variable is unset.
  if (programs_are_build_scripts()) return build_path(std::getenv("PROBE_TEST_BUILD_SCRIPTS"));
  return build_path(PROBE_BIN_DIR);
}

fs::path fault_injection_dir() { return build_path(PROBE_FAULT_INJECTION_DIR); }

bool programs_are_build_scripts() {
  const char* dir = std::getenv("PROBE_TEST_BUILD_SCRIPTS");
  // A variable set to nothing counts as unset.
  return dir != nullptr && *dir != '\0';
}

bool programs_run_under_emulator() {
#ifdef PROBE_PROGRAM_EMULATOR
  return true;
#else
  return false;
#endif
}

std::vector<std::string> program_command(const fs::path& program) {
  std::vector<std::string> words;
#ifdef PROBE_PROGRAM_EMULATOR
  // The emulator is the build machine's own program: nothing has to be
  // registered with the kernel. Whatever else a test starts, a script or a
  // fake compiler, is the build machine's own too.
  // A program with a fault built in may have a folder of its own there.
  const fs::path folder = program.parent_path();
  // Paths compare by their text, not by the folder they reach, so callers should build them from
  // bin_dir or fault_injection_dir.
  if (folder == bin_dir() || folder == fault_injection_dir() ||
      folder.parent_path() == fault_injection_dir()) {
    // The braces let the macro expand to several comma-separated literals, such as an emulator and
    // its options, each becoming a word.
    for (const char* word : {PROBE_PROGRAM_EMULATOR}) words.emplace_back(word);
  }
#endif
  words.push_back(text_of(program));
  return words;
}

}  // namespace probe_test
