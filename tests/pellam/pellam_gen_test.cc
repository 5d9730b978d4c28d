// pellam-gen run in package trees built per test: which registry entries the
// manifest lists and in what order, how their paths are quoted, and what each
// failure leaves behind.

#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <limits.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif
#ifdef __linux__
#include <linux/securebits.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "tests/program_runner.h"

namespace probe_test {
namespace {

namespace fs = std::filesystem;

const std::string kHeader = "&[\n";
const std::string kTrailer = "]\n";
/// What the program writes on standard output, first thing in every run.
const std::string kRerunLine = "cargo:rerun-if-changed=api_webgl/extensions\n";

#ifdef _WIN32
/// The separator the program puts between path parts, and as a quoted
/// literal writes it and a diagnostic shows it: doubled.
const std::string kSep = "\\";
const std::string kSepLiteral = "\\\\";
const std::string kSepShown = kSepLiteral;
/// A name part that is not Unicode text (the unpaired surrogate U+D800, see
/// program_runner.h) and how a diagnostic shows it.
const std::string kNotUnicode = "\xED\xA0\x80";
const std::string kNotUnicodeShown = "\\u{d800}";
#else
const std::string kSep = "/";
const std::string kSepLiteral = "/";
const std::string kSepShown = "/";
const std::string kNotUnicode = "\xFF";
const std::string kNotUnicodeShown = "\\xff";
#endif

/// `path_text`, which holds nothing else to escape, as a quoted literal's
/// text: each backslash written twice.
std::string literal_of(const std::string& path_text) {
  std::string literal;
  for (const char c : path_text) {
    literal += c;
    if (c == '\\') literal += c;
  }
  return literal;
}

/// `path_text`, which holds nothing else to escape, as a diagnostic shows
/// it: with the literal's escapes, each backslash twice.
std::string shown(const std::string& path_text) { return literal_of(path_text); }

/// The names in `dir` in the order the platform lists them, without "." and "..".
std::vector<std::string> listing_order(const fs::path& dir) {
  std::vector<std::string> names;
#ifdef _WIN32
  WIN32_FIND_DATAW entry;
  const HANDLE listing = FindFirstFileW((dir / "*").c_str(), &entry);
  if (listing == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot list " + text_of(dir));
  do {
    const std::wstring name = entry.cFileName;
    if (name != L"." && name != L"..") names.push_back(text_of(fs::path(name)));
  } while (FindNextFileW(listing, &entry));
  FindClose(listing);
#else
  DIR* listing = opendir(dir.c_str());
  if (listing == nullptr) throw std::runtime_error("cannot list " + dir.string());
  while (const dirent* entry = readdir(listing)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(listing);
#endif
  return names;
}

/// True when the file system under `dir` can hold a folder named `name`.
/// Wine's cannot hold an unpaired surrogate, for one: it keeps names as UTF-8.
bool can_hold_name(const fs::path& dir, const std::string& name) {
  std::error_code error;
  const fs::path probe = dir / path_of("name-check-" + name);
  if (!fs::create_directory(probe, error)) return false;
  fs::remove(probe, error);
  return true;
}

const char kCannotHoldNotUnicode[] =
    "this file system cannot hold a name that is not Unicode text (Wine's keeps names as UTF-8)";

/// True when a symbolic link made under `dir` leads to its target. Windows
/// lets only some accounts make links; Wine 8 reports success and makes none.
bool links_work(const fs::path& dir) {
  std::error_code error;
  fs::create_directory(dir / "link-check-target", error);
  fs::create_directory_symlink(dir / "link-check-target", dir / "link-check", error);
  const bool works = !error && fs::is_directory(dir / "link-check", error);
  fs::remove(dir / "link-check", error);
  fs::remove(dir / "link-check-target", error);
  return works;
}

/// A package root with its registry and the build tool's output folder, in a
/// fresh temporary folder.
struct PackageTree {
  PackageTree() {
    fs::create_directory(out);
    use_package("package");
  }

  /// Makes the folder `name` the package root, with an empty registry.
  void use_package(const std::string& name) {
    package = dir / path_of(name);
    fs::create_directories(registry());
  }

  fs::path registry() const { return package / "api_webgl" / "extensions"; }
  fs::path entry(const std::string& name) const { return registry() / path_of(name); }
  fs::path manifest() const { return out / "webgl_exts.rs"; }

  /// The registry root as the program forms it: the working directory as the
  /// system reports it, and the relative part with its forward slash.
  std::string root_text() const {
    return working_directory_text(package) + kSep + "api_webgl/extensions";
  }

  /// The manifest line of extension `name`, for a root and a name that need
  /// no escapes but doubled backslashes.
  std::string line_for(const std::string& name) const {
    return "&*include_bytes!(\"" + literal_of(root_text()) + kSepLiteral + name + kSepLiteral +
           "extension.xml\"),\n";
  }

  /// The lines of the `listed` entries in the order the registry lists them.
  std::string lines_in_listing_order(const std::set<std::string>& listed) const {
    std::string lines;
    for (const std::string& name : listing_order(registry())) {
      if (listed.count(name) != 0) lines += line_for(name);
    }
    return lines;
  }

  /// OUT_DIR naming the output folder, the package root as working directory.
  RunOptions options() const {
    RunOptions options({"OUT_DIR=" + text_of(out)});
    options.cwd = package;
    return options;
  }

  TempDir temp;
  fs::path dir = temp.path();
  fs::path out = dir / "out";
  fs::path package;
};

/// Adds the extension folder `path` with its specification file.
void make_extension(const fs::path& path, const fs::path&) {
  fs::create_directory(path);
  write_file(path / "extension.xml", "<extension/>\n");
}

fs::path pellam_gen() { return bin_dir() / program_file_name("pellam-gen"); }

RunResult run_gen(const RunOptions& options) { return run_process(pellam_gen(), options); }

#ifndef _WIN32
/// The user nobody's id, and its group's.
constexpr unsigned kNobody = 65534;

/// "exec" and the command that runs `program` (through the emulator in a
/// cross build), each word quoted, for a shell script.
std::string exec_command(const fs::path& program) {
  std::string exec = "exec";
  for (const std::string& word : program_command(program)) exec += " '" + word + "'";
  return exec;
}

/// Writes the shell script `body` to `path` and makes it executable, for
/// starting pellam-gen in surroundings the test runner does not offer.
fs::path write_script(const fs::path& path, const std::string& body) {
  write_file(path, "#!/bin/sh\n" + body);
  fs::permissions(path, fs::perms::owner_all);
  return path;
}
#endif

/// A failed run, which wrote `out` (the rerun line, unless standard output
/// refused it) before its one diagnostic line.
void expect_failure(const RunResult& result, const std::string& step_and_reason,
                    const std::string& out = kRerunLine) {
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_status, 101);
  EXPECT_EQ(result.out, out);
  EXPECT_EQ(result.err, "pellam-gen: error: " + step_and_reason + "\n");
}

void expect_success(const RunResult& result) {
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.out, kRerunLine);
  EXPECT_EQ(result.err, "");
}

// ---------------------------------------------------------------------------
// Selection: which entries become lines.

TEST(PellamGenTest, EmptyRegistryGivesHeaderAndTrailer) {
  PackageTree tree;
  const RunResult result = run_gen(tree.options());
  expect_success(result);
  EXPECT_EQ(read_file(tree.manifest()), kHeader + kTrailer);
}

TEST(PellamGenTest, ListsInTheRegistrysOwnOrder) {
  PackageTree tree;
  std::set<std::string> names;
  for (int i = 0; i < 40; ++i) {
    const std::string name = "EXT_" + std::to_string(100 + i);
    make_extension(tree.entry(name), {});
    names.insert(name);
  }
  const std::vector<std::string> order = listing_order(tree.registry());
  if (std::is_sorted(order.begin(), order.end())) {
    GTEST_SKIP() << "this file system lists in sorted order, so sorting would go unnoticed";
  }
  const RunResult result = run_gen(tree.options());
  expect_success(result);
  EXPECT_EQ(read_file(tree.manifest()), kHeader + tree.lines_in_listing_order(names) + kTrailer);
}

/// What a case needs of the system beyond folders and files.
enum class Needs {
  kNothing,
  kLinks,
  kFifo,
  /// A user whom the files' modes hold back: not root, who passes them.
  kUnprivilegedUser,
};

struct SelectionCase {
  const char* name;
  const char* entry;  ///< The entry's name in the registry.
  /// Makes the entry at its path; `elsewhere` is a folder outside the registry.
  void (*make)(const fs::path& entry, const fs::path& elsewhere);
  bool listed;
  Needs needs = Needs::kNothing;
};

void PrintTo(const SelectionCase& c, std::ostream* os) { *os << c.name; }

class SelectionTest : public testing::TestWithParam<SelectionCase> {};

TEST_P(SelectionTest, ListsOnlyFoldersWithASpecificationFile) {
  PackageTree tree;
  if (GetParam().needs == Needs::kLinks && !links_work(tree.dir)) {
    GTEST_SKIP() << "this system makes no symbolic links here (rights or support missing)";
  }
#ifdef _WIN32
  if (GetParam().needs == Needs::kFifo) GTEST_SKIP() << "Windows file systems have no FIFOs";
#endif
  const fs::path elsewhere = tree.dir / "elsewhere";
  fs::create_directory(elsewhere);
  // A regular extension beside the case's entry shows that leaving an entry
  // out does not end the listing.
  make_extension(tree.entry("EXT_companion"), {});
  GetParam().make(tree.entry(GetParam().entry), elsewhere);
  std::set<std::string> listed = {"EXT_companion"};
  if (GetParam().listed) listed.insert(GetParam().entry);

  const RunResult result = run_gen(tree.options());
  expect_success(result);
  EXPECT_EQ(read_file(tree.manifest()), kHeader + tree.lines_in_listing_order(listed) + kTrailer);
}

const SelectionCase kSelectionCases[] = {
    SelectionCase{"extension_folder", "EXT_plain", make_extension, true},
    SelectionCase{"capital_template", "Template", make_extension, true},
    SelectionCase{"template", "template", make_extension, false},
    SelectionCase{"folder_without_file", "EXT_empty",
                  [](const fs::path& entry, const fs::path&) { fs::create_directory(entry); },
                  false},
    SelectionCase{"file_is_a_folder", "EXT_folder",
                  [](const fs::path& entry, const fs::path&) {
                    fs::create_directories(entry / "extension.xml");
                  },
                  false},
    SelectionCase{"plain_file", "EXT_file",
                  [](const fs::path& entry, const fs::path&) { write_file(entry, "x"); }, false},
    SelectionCase{"link_to_extension_folder", "EXT_linked",
                  [](const fs::path& entry, const fs::path& elsewhere) {
                    make_extension(elsewhere / "target", {});
                    fs::create_directory_symlink(elsewhere / "target", entry);
                  },
                  true, Needs::kLinks},
    SelectionCase{"broken_link", "EXT_broken",
                  [](const fs::path& entry, const fs::path& elsewhere) {
                    fs::create_directory_symlink(elsewhere / "missing", entry);
                  },
                  false, Needs::kLinks},
    // A link through a plain file (an extension moved away, its link left):
    // the system says "not a directory", which is as much as not there.
    SelectionCase{"link_through_a_plain_file", "EXT_via_file",
                  [](const fs::path& entry, const fs::path&) {
                    write_file(entry.parent_path() / ".." / ".." / "notes.txt", "x");
                    fs::create_directory_symlink("../../notes.txt/EXT_moved", entry);
                  },
                  false, Needs::kLinks},
    SelectionCase{"link_to_plain_file", "EXT_file_link",
                  [](const fs::path& entry, const fs::path& elsewhere) {
                    write_file(elsewhere / "file", "x");
                    fs::create_symlink(elsewhere / "file", entry);
                  },
                  false, Needs::kLinks},
    SelectionCase{"file_is_a_link", "EXT_file_link_inside",
                  [](const fs::path& entry, const fs::path& elsewhere) {
                    fs::create_directory(entry);
                    write_file(elsewhere / "shared.xml", "<extension/>\n");
                    fs::create_symlink(elsewhere / "shared.xml", entry / "extension.xml");
                  },
                  true, Needs::kLinks},
    SelectionCase{"file_is_a_broken_link", "EXT_broken_file_link",
                  [](const fs::path& entry, const fs::path& elsewhere) {
                    fs::create_directory(entry);
                    fs::create_symlink(elsewhere / "missing.xml", entry / "extension.xml");
                  },
                  false, Needs::kLinks},
    // Opening the FIFO would block the program; it must only be examined.
    SelectionCase{"file_is_a_fifo", "EXT_fifo",
                  [](const fs::path& entry, const fs::path&) {
                    fs::create_directory(entry);
#ifdef _WIN32
                    throw std::logic_error("no FIFOs on Windows");
#else
                    if (mkfifo((entry / "extension.xml").c_str(), 0644) != 0) {
                      throw std::runtime_error("mkfifo");
                    }
#endif
                  },
                  false, Needs::kFifo},
    // Only the folder itself and its parent are left out of a listing, not
    // every name that starts like them.
    SelectionCase{"name_starting_with_a_dot", ".EXT_hidden", make_extension, true},
    SelectionCase{"name_starting_with_two_dots", "..EXT_dots", make_extension, true},
    // Names beyond ASCII, one of them outside the Basic Multilingual Plane.
    SelectionCase{"non_ascii_name", "EXT_\u00E9\U0001F600", make_extension, true},
};

INSTANTIATE_TEST_SUITE_P(
    Entries, SelectionTest, testing::ValuesIn(kSelectionCases),
    [](const testing::TestParamInfo<SelectionCase>& param_info) { return param_info.param.name; });

// ---------------------------------------------------------------------------
// Entries whose paths are longer than the platform's path limit.

#ifdef _WIN32
/// The length beyond which a path handed to the system as it stands fails.
constexpr size_t kPathLimit = 260;  // MAX_PATH
#else
constexpr size_t kPathLimit = PATH_MAX;
#endif

/// Makes a package root of folders nested until the working directory's
/// path is at least `length` characters long (and at most 100 more).
void use_deep_package(PackageTree* tree, size_t length) {
  std::string package = "package";
  while (working_directory_text(tree->dir).size() + package.size() < length) {
    package += "/" + std::string(100, 'p');
  }
  tree->use_package(package);
}

/// An extension folder `name` in `registry` whose path is longer than the
/// platform's limit, made relative to the registry (POSIX) or through the
/// extended-length form (Windows), and removed again the same way.
class LongExtension {
 public:
  LongExtension(const fs::path& registry, const std::string& name) : name_(name) {
#ifdef _WIN32
    // Win32 calls: std::filesystem's own calls do not all take paths this
    // long (removing one spins under Wine). Made here on Windows only, not in
    // the initializer list.
    // cppcheck-suppress useInitializationList
    folder_ = L"\\\\?\\" + fs::path(registry).make_preferred().wstring() + L"\\" +
              path_of(name).wstring();
    // cppcheck-suppress useInitializationList
    file_ = folder_ + L"\\extension.xml";
    if (!CreateDirectoryW(folder_.c_str(), nullptr)) {
      throw std::runtime_error("cannot make " + name);
    }
    const HANDLE file = CreateFileW(file_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    const bool done = file != INVALID_HANDLE_VALUE &&
                      WriteFile(file, "<extension/>\n", 13, &written, nullptr) && written == 13;
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    if (!done) throw std::runtime_error("cannot write " + name + "\\extension.xml");
#else
    registry_fd_ = open(registry.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (registry_fd_ == -1 || mkdirat(registry_fd_, name.c_str(), 0755) != 0) {
      throw std::runtime_error("cannot make " + name);
    }
    const int entry = openat(registry_fd_, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int file = entry == -1 ? -1
                                 : openat(entry, "extension.xml",
                                          O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const bool written = file != -1 && write(file, "<extension/>\n", 13) == 13;
    if (file != -1) close(file);
    if (entry != -1) close(entry);
    if (!written) throw std::runtime_error("cannot write " + name + "/extension.xml");
#endif
  }
  LongExtension(const LongExtension&) = delete;
  LongExtension& operator=(const LongExtension&) = delete;

  ~LongExtension() {
    // The temporary folder's own removal walks whole paths and cannot reach
    // this one.
#ifdef _WIN32
    DeleteFileW(file_.c_str());
    RemoveDirectoryW(folder_.c_str());
#else
    const std::string file = name_ + "/extension.xml";
    (void)unlinkat(registry_fd_, file.c_str(), 0);
    (void)unlinkat(registry_fd_, name_.c_str(), AT_REMOVEDIR);
    close(registry_fd_);
#endif
  }

 private:
  std::string name_;
#ifdef _WIN32
  std::wstring folder_, file_;
#else
  int registry_fd_ = -1;
#endif
};

TEST(PellamGenTest, ListsAnEntryWhosePathIsLongerThanThePathLimit) {
  PackageTree tree;
  // A package root just short enough to be a working directory and to be
  // listed, and an entry name that takes its path past the limit.
  use_deep_package(&tree, kPathLimit - 140);
  const std::string name = "EXT_" + std::string(200, 'x');
  ASSERT_LT(tree.root_text().size(), kPathLimit);
  ASSERT_GT(tree.root_text().size() + 1 + name.size(), kPathLimit);
  make_extension(tree.entry("EXT_short"), {});
  const LongExtension long_extension(tree.registry(), name);

  const RunResult result = run_gen(tree.options());
  expect_success(result);
  EXPECT_EQ(read_file(tree.manifest()),
            kHeader + tree.lines_in_listing_order({"EXT_short", name}) + kTrailer);
}

// ---------------------------------------------------------------------------
// Text: quoting and names that are not Unicode.

TEST(PellamGenTest, QuotesTheWorkingDirectoryInEveryLine) {
  PackageTree tree;
#ifdef _WIN32
  // Quote, space, e with acute, combining acute, zero-width space, no-break
  // space; a Windows file name holds no double quote, backslash, tab or line feed.
  const std::string package = "pkg' \u00E9\u0301\u200B\u00A0end";
  const std::string quoted = R"(pkg\' )" "\u00E9" R"(\u{301}\u{200b}\u{a0}end)";
#else
  // Quote, double quote, backslash, tab, line feed, space, e with acute,
  // combining acute, zero-width space, no-break space.
  const std::string package = "pkg'\"\\\t\n \u00E9\u0301\u200B\u00A0end";
  const std::string quoted = R"(pkg\'\"\\\t\n )" "\u00E9" R"(\u{301}\u{200b}\u{a0}end)";
#endif
  tree.use_package(package);
  make_extension(tree.entry("EXT_one"), {});
  make_extension(tree.entry("EXT_two"), {});
  const std::string root = literal_of(working_directory_text(tree.dir)) + kSepLiteral + quoted +
                           kSepLiteral + "api_webgl/extensions" + kSepLiteral;
  std::string lines;
  for (const std::string& name : listing_order(tree.registry())) {
    lines.append("&*include_bytes!(\"").append(root).append(name).append(kSepLiteral)
        .append("extension.xml\"),\n");
  }

  const RunResult result = run_gen(tree.options());
  expect_success(result);
  EXPECT_EQ(read_file(tree.manifest()), kHeader + lines + kTrailer);
}

#ifdef _WIN32
TEST(PellamGenTest, RegistryRootMixesSeparatorsAndEveryBackslashIsDoubled) {
  PackageTree tree;
  make_extension(tree.entry("EXT_one"), {});
  const std::string cwd = working_directory_text(tree.package);
  ASSERT_NE(cwd.find('\\'), std::string::npos) << cwd;
  std::string doubled;
  for (const char c : cwd) doubled += c == '\\' ? std::string(2, c) : std::string(1, c);

  const RunResult result = run_gen(tree.options());
  expect_success(result);
  // The relative part keeps its forward slash; every separator the program
  // or the system put in is a backslash, written twice.
  EXPECT_EQ(read_file(tree.manifest()),
            kHeader + "&*include_bytes!(\"" + doubled +
                R"(\\api_webgl/extensions\\EXT_one\\extension.xml"),)" + "\n" + kTrailer);
}
#endif

TEST(PellamGenTest, OutputFolderNamedBeyondAscii) {
  PackageTree tree;
  const fs::path out = tree.dir / path_of("out-\u00E9\U0001F600");
  fs::create_directory(out);
  RunOptions options = tree.options();
  options.env = {"OUT_DIR=" + text_of(out)};
  const RunResult result = run_gen(options);
  expect_success(result);
  EXPECT_EQ(read_file(out / "webgl_exts.rs"), kHeader + kTrailer);
}

/// An entry that stops the run after the lines of the entries listed before
/// it: a name that is not Unicode text (on any entry, listed or not), or an
/// entry or its extension.xml that is there but cannot be examined, as
/// leaving it out would build the package without it: a folder the user may
/// not search, or a link to itself, which fails so for root too.
struct BadEntryCase {
  const char* name;
  bool name_not_unicode;  ///< The entry is "bad" and kNotUnicode, else "EXT_bad".
  void (*make)(const fs::path& entry, const fs::path& elsewhere);
  std::string (*diagnostic)(const PackageTree& tree);
  Needs needs = Needs::kNothing;
};

void PrintTo(const BadEntryCase& c, std::ostream* os) { *os << c.name; }

#ifndef _WIN32
/// Runs pellam-gen as `tree.options()` says, as a user whom the files'
/// modes hold back: the test's own unless it is root, else nobody, in a
/// child that gives root up before it starts the program. Answers why not
/// when that cannot be had.
std::variant<RunResult, std::string> run_gen_unprivileged(const PackageTree& tree) {
  if (geteuid() != 0) return run_gen(tree.options());
  // Only async-signal-safe calls may follow fork: everything is made first,
  // and nobody may search the test's folders and write the output folder.
  fs::permissions(tree.dir, fs::perms(0755));
  fs::permissions(tree.out, fs::perms(0777));
  std::vector<std::string> words = program_command(pellam_gen());
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::vector<std::string> env = tree.options().env;
  std::vector<char*> envp;
  envp.reserve(env.size() + 1);
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);
  const std::string cwd = tree.package.string();
  // Asked before starting it: an emulator that cannot open the program fails
  // in a way of its own.
  const std::string program = pellam_gen().string();
  // Exit statuses of a child that could not start the program.
  constexpr int kRefused = 77;      // the system refused the change of user
  constexpr int kUnreachable = 78;  // nobody may not reach the program or the package
  int out[2], err[2];
  if (pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe");
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    const int null_device = open("/dev/null", O_RDONLY);
    if (null_device == -1 || dup2(null_device, STDIN_FILENO) == -1 || dup2(out[1], STDOUT_FILENO) == -1 ||
        dup2(err[1], STDERR_FILENO) == -1) {
      _exit(127);
    }
    for (const int fd : {null_device, out[0], out[1], err[0], err[1]}) close(fd);
    if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(kRefused);
    if (chdir(cwd.c_str()) != 0 || access(program.c_str(), X_OK) != 0) _exit(kUnreachable);
    execve(argv[0], argv.data(), envp.data());
    _exit(errno == EACCES ? kUnreachable : 127);
  }
  close(out[1]);
  close(err[1]);
  RunResult result = collect_run(probe::Fd(out[0]), probe::Fd(err[0]), pid);
  if (result.exit_status == kRefused) return std::string("root, and the system refused to change to the user nobody");
  if (result.exit_status == kUnreachable) {
    return "root, and the user nobody may not reach " + text_of(pellam_gen()) + " or " + cwd;
  }
  return result;
}
#endif

class BadEntryTest : public testing::TestWithParam<BadEntryCase> {};

TEST_P(BadEntryTest, StopsAfterTheLinesListedBefore) {
  PackageTree tree;
  if (GetParam().name_not_unicode && !can_hold_name(tree.dir, kNotUnicode)) {
    GTEST_SKIP() << kCannotHoldNotUnicode;
  }
  if (GetParam().needs == Needs::kLinks && !links_work(tree.dir)) {
    GTEST_SKIP() << "this system makes no symbolic links here";
  }
#ifdef _WIN32
  if (GetParam().needs == Needs::kUnprivilegedUser) GTEST_SKIP() << "folder modes are POSIX's";
#endif
  for (int i = 0; i < 8; ++i) make_extension(tree.entry("EXT_" + std::to_string(i)), {});
  const std::string bad = GetParam().name_not_unicode ? "bad" + kNotUnicode : "EXT_bad";
  GetParam().make(tree.entry(bad), {});
  std::set<std::string> before;
  for (const std::string& name : listing_order(tree.registry())) {
    if (name == bad) break;
    before.insert(name);
  }

  using Run = std::variant<RunResult, std::string>;
#ifdef _WIN32
  const Run run = run_gen(tree.options());
#else
  const Run run = GetParam().needs == Needs::kUnprivilegedUser ? run_gen_unprivileged(tree)
                                                                 : Run(run_gen(tree.options()));
#endif
  if (const std::string* refused = std::get_if<std::string>(&run)) GTEST_SKIP() << *refused;
  expect_failure(std::get<RunResult>(run), GetParam().diagnostic(tree));
  EXPECT_EQ(read_file(tree.manifest()), kHeader + tree.lines_in_listing_order(before));
}

std::string not_unicode_name(const PackageTree& tree) {
  return "reading the name of " + shown(tree.root_text()) + kSepShown + "bad" + kNotUnicodeShown +
         ": not valid Unicode text";
}

std::string link_loop(const std::string& examined) {
  return "examining " + examined + ": " +
         os_error("Too many levels of symbolic links", 1921 /* ERROR_CANT_RESOLVE_FILENAME */);
}

INSTANTIATE_TEST_SUITE_P(
    Entries, BadEntryTest,
    testing::Values(
        BadEntryCase{"plain_file_not_unicode", true,
                     [](const fs::path& entry, const fs::path&) { write_file(entry, "x"); },
                     not_unicode_name},
        BadEntryCase{"extension_folder_not_unicode", true, make_extension, not_unicode_name},
        BadEntryCase{"folder_is_a_link_to_itself", false,
                     [](const fs::path& entry, const fs::path&) { fs::create_directory_symlink(entry, entry); },
                     [](const PackageTree& tree) { return link_loop(shown(tree.root_text()) + kSepShown + "EXT_bad"); },
                     Needs::kLinks},
        BadEntryCase{"file_is_a_link_to_itself", false,
                     [](const fs::path& entry, const fs::path&) {
                       fs::create_directory(entry);
                       fs::create_symlink(entry / "extension.xml", entry / "extension.xml");
                     },
                     [](const PackageTree& tree) {
                       return link_loop(shown(tree.root_text()) + kSepShown + "EXT_bad" + kSepShown +
                                       "extension.xml");
                     },
                     Needs::kLinks},
        // An extension folder its user may not search: its file may be there.
        BadEntryCase{"extension_folder_of_mode_000", false,
                     [](const fs::path& entry, const fs::path&) {
                       make_extension(entry, {});
                       fs::permissions(entry, fs::perms::none);
                     },
                     [](const PackageTree& tree) {
                       return "examining " + shown(tree.root_text()) + kSepShown + "EXT_bad" + kSepShown +
                              "extension.xml: Permission denied";
                     },
                     Needs::kUnprivilegedUser}),
    [](const testing::TestParamInfo<BadEntryCase>& param_info) { return param_info.param.name; });

TEST(PellamGenTest, NonUnicodeWorkingDirectoryStopsAtTheFirstListedExtension) {
  PackageTree tree;
  if (!can_hold_name(tree.dir, kNotUnicode)) GTEST_SKIP() << kCannotHoldNotUnicode;
  tree.use_package("pkg" + kNotUnicode);
  make_extension(tree.entry("EXT_one"), {});
  const RunResult result = run_gen(tree.options());
  expect_failure(result, "reading the path " + shown(working_directory_text(tree.dir)) + kSepShown +
                             "pkg" + kNotUnicodeShown + kSepShown + "api_webgl/extensions" +
                             kSepShown + "EXT_one" + kSepShown + "extension.xml: not valid Unicode text");
  EXPECT_EQ(read_file(tree.manifest()), kHeader);
}

TEST(PellamGenTest, NonUnicodeWorkingDirectoryIsFineWhenNothingIsListed) {
  PackageTree tree;
  if (!can_hold_name(tree.dir, kNotUnicode)) GTEST_SKIP() << kCannotHoldNotUnicode;
  tree.use_package("pkg" + kNotUnicode);
  make_extension(tree.entry("template"), {});
  write_file(tree.entry("README"), "x");
  const RunResult result = run_gen(tree.options());
  expect_success(result);
  EXPECT_EQ(read_file(tree.manifest()), kHeader + kTrailer);
}

// A name in a diagnostic is shown with the manifest's escapes but for the
// quotes, so that no two names show the same and none reaches a terminal raw.
struct ShownNameCase {
  const char* name;
  std::string folder;  ///< The package folder's name.
  std::string shown;   ///< How the diagnostic shows it.
};

void PrintTo(const ShownNameCase& c, std::ostream* os) { *os << c.name; }

class ShownNameTest : public testing::TestWithParam<ShownNameCase> {};

TEST_P(ShownNameTest, DiagnosticEscapesTheName) {
  PackageTree tree;
  const bool not_unicode = GetParam().folder.find(kNotUnicode) != std::string::npos;
  if (not_unicode && !can_hold_name(tree.dir, kNotUnicode)) GTEST_SKIP() << kCannotHoldNotUnicode;
  tree.use_package(GetParam().folder);
  fs::remove_all(tree.registry());
  const RunResult result = run_gen(tree.options());
  expect_failure(result, "listing " + shown(working_directory_text(tree.dir)) + kSepShown +
                             GetParam().shown + kSepShown + "api_webgl/extensions: " +
                             os_error("No such file or directory", 3 /* ERROR_PATH_NOT_FOUND */));
}

INSTANTIATE_TEST_SUITE_P(
    Names, ShownNameTest,
    testing::Values(
        // The text of an escape and what it stands for differ. On Windows the
        // backslash is a separator, shown doubled all the same.
        ShownNameCase{"not_unicode", "bad" + kNotUnicode + "name", "bad" + kNotUnicodeShown + "name"},
        ShownNameCase{"text_of_its_escape", "bad" + kNotUnicodeShown + "name",
                      "bad\\" + kNotUnicodeShown + "name"},
        ShownNameCase{"backslash", "back\\slash", "back\\\\slash"},
        ShownNameCase{"line_separator_zero_width_space_right_to_left_override",
                      "a\xE2\x80\xA8" "b\xE2\x80\x8B" "c\xE2\x80\xAE" "d", "a\\u{2028}b\\u{200b}c\\u{202e}d"},
        ShownNameCase{"combining_mark", "e\xCC\x81", "e\\u{301}"},
        ShownNameCase{"letters", "caf\xC3\xA9\xE6\x97\xA5", "caf\xC3\xA9\xE6\x97\xA5"},
        // Unlike the manifest's literal, a diagnostic is not quoted.
        ShownNameCase{"quote", "it's", "it's"}),
    [](const testing::TestParamInfo<ShownNameCase>& param_info) { return param_info.param.name; });

// ---------------------------------------------------------------------------
// Failures: status 101, one diagnostic line, and what is left behind.

/// How a failure case runs and what it must leave.
struct Outcome {
  RunOptions options;
  fs::path program = pellam_gen();
  std::string diagnostic;                ///< Step and reason.
  std::string out = kRerunLine;          ///< What reaches standard output.
  std::optional<std::string> manifest;   ///< Nothing: no manifest may exist anywhere.
  fs::path stray;                        ///< One more place a manifest must not appear.
  std::string skip;                      ///< Why the case cannot exist on this system.
};

/// An outcome that runs pellam-gen as the tree's options say.
Outcome outcome_in(const PackageTree& tree) {
  Outcome o;
  o.options = tree.options();
  return o;
}

struct FailureCase {
  const char* name;
  Outcome (*setup)(PackageTree& tree);
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class FailureTest : public testing::TestWithParam<FailureCase> {};

TEST_P(FailureTest, LeavesWhatWasWrittenBefore) {
  PackageTree tree;
  make_extension(tree.entry("EXT_one"), {});
  const Outcome outcome = GetParam().setup(tree);
  if (!outcome.skip.empty()) GTEST_SKIP() << outcome.skip;
  std::error_code error;
  const bool stray_before = !outcome.stray.empty() && fs::exists(outcome.stray, error);

  const RunResult result = run_process(outcome.program, outcome.options);
  expect_failure(result, outcome.diagnostic, outcome.out);
  if (!outcome.stray.empty() && !stray_before) {
    EXPECT_FALSE(fs::exists(outcome.stray, error)) << outcome.stray;
    fs::remove(outcome.stray, error);
  }
  if (outcome.manifest) {
    EXPECT_EQ(read_file(tree.manifest()), *outcome.manifest);
  } else {
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(tree.dir)) {
      EXPECT_NE(entry.path().filename(), "webgl_exts.rs") << entry.path();
    }
  }
}

const FailureCase kFailureCases[] = {
    FailureCase{"out_dir_not_set",
                [](PackageTree& tree) {
                  Outcome o = outcome_in(tree);
                  o.options.env = base_environment();
                  o.diagnostic = "reading OUT_DIR: not set";
                  return o;
                }},
    // The rerun line comes first: an output that refuses it stops the run
    // before any manifest exists.
    FailureCase{"standard_output_refuses_writes",
                [](PackageTree& tree) {
                  Outcome o = outcome_in(tree);
                  o.options.output = Output::kReadOnly;
                  o.diagnostic = "writing to standard output: " +
                                 os_error("Bad file descriptor", 5 /* ERROR_ACCESS_DENIED */);
                  o.out = "";
                  return o;
                }},
    FailureCase{"out_dir_not_unicode",
                [](PackageTree& tree) {
                  // The folder exists where the file system can hold its
                  // name, so a manifest would show up in it.
                  std::error_code ignored;
                  fs::create_directory(tree.out / path_of(kNotUnicode), ignored);
                  Outcome o = outcome_in(tree);
                  o.options.env = {"OUT_DIR=" + text_of(tree.out) + kSep + kNotUnicode};
                  o.diagnostic = "reading OUT_DIR: not valid Unicode text";
                  return o;
                }},
    // Joined with the file name, an empty value would name a file in the
    // root folder.
    FailureCase{"out_dir_empty",
                [](PackageTree& tree) {
                  Outcome o = outcome_in(tree);
                  o.options.env = {"OUT_DIR="};
                  o.diagnostic = "reading OUT_DIR: empty";
                  o.stray = fs::path(tree.package).root_path() / "webgl_exts.rs";
                  return o;
                }},
    FailureCase{"out_dir_missing",
                [](PackageTree& tree) {
                  Outcome o = outcome_in(tree);
                  o.options.env = {"OUT_DIR=" + text_of(tree.out / "missing")};
                  o.diagnostic = "creating " + shown(text_of(tree.out / "missing")) + kSepShown +
                                 "webgl_exts.rs: " +
                                 os_error("No such file or directory", 3 /* ERROR_PATH_NOT_FOUND */);
                  return o;
                }},
    FailureCase{"working_directory_removed",
                [](PackageTree& tree) {
                  Outcome o = outcome_in(tree);
#ifdef _WIN32
                  o.skip = "Windows keeps a process's working directory from being removed";
#else
                  // The program starts inside a folder removed just before.
                  const fs::path gone = tree.dir / "gone";
                  fs::create_directory(gone);
                  o.options.env.push_back("PATH=/usr/bin:/bin");
                  o.program = write_script(tree.dir / "run-in-removed-folder",
                                           "cd '" + gone.string() + "' && rmdir '" +
                                               gone.string() + "' && " + exec_command(pellam_gen()) + "\n");
                  o.diagnostic = "reading the working directory: No such file or directory";
                  o.manifest = "";
#endif
                  return o;
                }},
    FailureCase{"registry_missing",
                [](PackageTree& tree) {
                  fs::remove_all(tree.registry());
                  Outcome o = outcome_in(tree);
                  o.diagnostic = "listing " + shown(tree.root_text()) + ": " +
                                 os_error("No such file or directory", 3 /* ERROR_PATH_NOT_FOUND */);
                  o.manifest = kHeader;
                  return o;
                }},
    FailureCase{"registry_is_a_file",
                [](PackageTree& tree) {
                  fs::remove_all(tree.registry());
                  write_file(tree.registry(), "x");
                  Outcome o = outcome_in(tree);
                  o.diagnostic = "listing " + shown(tree.root_text()) + ": " +
                                 os_error("Not a directory", 267 /* ERROR_DIRECTORY */);
                  o.manifest = kHeader;
                  return o;
                }},
    FailureCase{"registry_missing_below_a_line_feed",
                [](PackageTree& tree) {
                  // The diagnostic stays one line: the line feed is shown escaped.
#ifdef _WIN32
                  Outcome skipped;
                  skipped.skip = "a Windows file name cannot hold a line feed";
                  return skipped;
#endif
                  tree.use_package("line\nfeed");
                  fs::remove_all(tree.registry());
                  Outcome o = outcome_in(tree);
                  o.diagnostic = "listing " + fs::canonical(tree.dir).string() +
                                 "/line\\nfeed/api_webgl/extensions: No such file or directory";
                  o.manifest = kHeader;
                  return o;
                }},
    // An exception other than running out of memory, from a pellam-gen whose
    // escaper throws one: the header line is in the file already.
    FailureCase{"exception_while_writing_the_lines",
                [](PackageTree& tree) {
                  Outcome o = outcome_in(tree);
                  if (programs_are_build_scripts()) {
                    o.skip = "the program with a fault built in is no build script; run once";
                  }
                  o.program = fault_injection_dir() / program_file_name("pellam-gen");
                  o.diagnostic = "writing the manifest: a literal longer than a string can be";
                  o.manifest = kHeader;
                  return o;
                }},
    // A close that fails, from a pellam-gen whose close of a file open for
    // writing reports a failed write: every line was written, yet the
    // manifest may not hold them.
    FailureCase{"close_of_the_manifest_fails",
                [](PackageTree& tree) {
                  Outcome o = outcome_in(tree);
#ifdef _WIN32
                  o.skip = "the program whose close fails is linked with a POSIX close";
#endif
                  if (programs_are_build_scripts()) {
                    o.skip = "the program with a fault built in is no build script; run once";
                  }
                  o.program =
                      fault_injection_dir() / "failing_close" / program_file_name("pellam-gen");
                  o.diagnostic = "writing " + shown(text_of(tree.manifest())) + ": Input/output error";
                  o.manifest = kHeader + tree.line_for("EXT_one") + kTrailer;
                  return o;
                }},
};

INSTANTIATE_TEST_SUITE_P(
    Steps, FailureTest, testing::ValuesIn(kFailureCases),
    [](const testing::TestParamInfo<FailureCase>& param_info) { return param_info.param.name; });

TEST(PellamGenTest, DiagnosticStaysOutOfTheManifestWithoutStandardError) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows hands out no numbered descriptors that a file opened later could take";
#else
  // Started with descriptor 2 closed, the manifest would be opened on it and
  // the diagnostic about the missing registry would land in the manifest.
  PackageTree tree;
  fs::remove_all(tree.registry());
  const fs::path script =
      write_script(tree.dir / "run-without-stderr", exec_command(pellam_gen()) + " 2>&-\n");
  const RunResult result = run_process(script, tree.options());
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_status, 101);
  EXPECT_EQ(read_file(tree.manifest()), kHeader);
#endif
}

/// How pellam-gen is started without a null device to fill its closed
/// standard error.
enum class NoNullDevice {
  /// In a mount namespace of its own whose /dev is an empty tmpfs; the root
  /// folder can still be read.
  kEmptyDev,
  /// In a chroot into the test's folder (no /dev at all) owned by root with
  /// mode 0711, as the user nobody: a root folder it may search but not
  /// read. Needs root.
  kChrootOfAnotherUser,
  /// The same without privileges: a chroot in a user namespace, run as the
  /// root folder's owner without any capability, the folder's mode 0311.
  kChrootNotReadableByItsOwner,
};

struct NoNullDeviceCase {
  const char* name;
  NoNullDevice how;
  /// Started without standard output, with a registry to list, rather than
  /// without standard error and with the registry missing. Outside a chroot
  /// only, where the manifest names the registry by the test's own paths.
  bool without_output = false;
};

void PrintTo(const NoNullDeviceCase& c, std::ostream* os) { *os << c.name; }

#ifdef __linux__
/// Exit statuses of a child that could not set its case up: the system
/// refused the namespace, the chroot or the change of user; or the program
/// could not start in the chroot for want of a loader there.
constexpr int kIsolationRefused = 77;
constexpr int kNotStatic = 78;

/// Runs pellam-gen in `tree` with descriptor `closed` closed and no null
/// device, as `how` says. Answers the status as waitpid gives it, or why the
/// case cannot be set up on this system.
std::variant<int, std::string> run_gen_without_null_device(const PackageTree& tree,
                                                          NoNullDevice how, int closed) {
  // Everything the child needs is made before fork: only async-signal-safe
  // calls may follow it.
  const bool chrooted = how != NoNullDevice::kEmptyDev;
  const std::string root = tree.dir.string();
  std::string program = text_of(pellam_gen());
  std::vector<std::string> env = tree.options().env;
  std::string cwd = tree.package.string();
  if (chrooted) {
    // The program and its folders as the chroot shows them, open to a user
    // other than the test's.
    fs::copy_file(pellam_gen(), tree.dir / "pellam-gen");
    fs::permissions(tree.dir / "pellam-gen", fs::perms(0755));
    fs::permissions(tree.package, fs::perms(0755));
    fs::permissions(tree.out, fs::perms(0777));
    fs::permissions(tree.dir, fs::perms(how == NoNullDevice::kChrootOfAnotherUser ? 0711 : 0311));
    program = "/pellam-gen";
    env = {"OUT_DIR=/" + tree.out.filename().string()};
    cwd = "/" + tree.package.filename().string();
  }
  std::vector<char*> envp;
  envp.reserve(env.size() + 1);
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);
  char* argv[] = {program.data(), nullptr};
  const std::string uid_map = "0 " + std::to_string(geteuid()) + " 1";
  const std::string gid_map = "0 " + std::to_string(getegid()) + " 1";

  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    const auto write_file_raw = [](const char* path, const std::string& text) {
      const int fd = open(path, O_WRONLY | O_CLOEXEC);
      const bool written = fd != -1 && write(fd, text.data(), text.size()) ==
                                            static_cast<ssize_t>(text.size());
      if (fd != -1) close(fd);
      return written;
    };
    // A user namespace in which this process is root, over `also`.
    const auto own_namespace = [&](int also) {
      return unshare(CLONE_NEWUSER | also) == 0 &&
             write_file_raw("/proc/self/setgroups", "deny") &&
             write_file_raw("/proc/self/uid_map", uid_map) &&
             write_file_raw("/proc/self/gid_map", gid_map);
    };
    bool ready = false;
    switch (how) {
      case NoNullDevice::kEmptyDev: {
        // A user namespace lets an unprivileged user own a mount namespace;
        // a privileged one may make the mount namespace alone.
        const bool isolated = own_namespace(CLONE_NEWNS) || unshare(CLONE_NEWNS) == 0;
        // Private first, so that the empty /dev stays in this namespace.
        ready = isolated && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                mount("none", "/dev", "tmpfs", 0, nullptr) == 0;
        break;
      }
      case NoNullDevice::kChrootOfAnotherUser:
        ready = chroot(root.c_str()) == 0 && setgroups(0, nullptr) == 0 && setgid(kNobody) == 0 &&
                setuid(kNobody) == 0;
        break;
      case NoNullDevice::kChrootNotReadableByItsOwner:
        // Root of the namespace, which the program stays, but without the
        // capabilities that root's programs get: the owner's own bits hold.
        ready = own_namespace(0) && chroot(root.c_str()) == 0 &&
                prctl(PR_SET_SECUREBITS, static_cast<unsigned long>(SECBIT_NOROOT | SECBIT_NOROOT_LOCKED),
                      0UL, 0UL, 0UL) == 0;
        break;
    }
    if (!ready) _exit(kIsolationRefused);
    if (chdir(cwd.c_str()) != 0) _exit(127);
    close(closed);
    execve(argv[0], argv, envp.data());
    // In a chroot, a dynamically linked program's loader is missing.
    _exit(chrooted && errno == ENOENT ? kNotStatic : 127);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("waitpid");
  }
  // Readable again, for reading the manifest and removing the folder.
  fs::permissions(tree.dir, fs::perms::owner_all, fs::perm_options::add);
  if (WIFEXITED(status) && WEXITSTATUS(status) == kIsolationRefused) {
    return std::string(how == NoNullDevice::kChrootOfAnotherUser
                           ? "a chroot as another user needs root"
                           : "this system refuses a namespace of the test's own");
  }
  if (chrooted && WIFEXITED(status) && WEXITSTATUS(status) == kNotStatic) {
    return std::string("pellam-gen is not statically linked, and a chroot holds no loader");
  }
  return status;
}
#endif

class NoNullDeviceTest : public testing::TestWithParam<NoNullDeviceCase> {};

// With no null device to take descriptor 2, the manifest could be opened on
// it and the diagnostic about the missing registry land in the manifest.
// Without standard output, its line is lost and the run succeeds: the
// stand-in that holds descriptor 1 is never written.
TEST_P(NoNullDeviceTest, ClosedStreamStaysOutOfTheManifest) {
#ifndef __linux__
  GTEST_SKIP() << "needs Linux namespaces";
#else
  if (programs_run_under_emulator()) {
    GTEST_SKIP() << "the emulator would start without standard error and null device instead";
  }
  if (programs_are_build_scripts()) {
    GTEST_SKIP() << "a Rust program's own start-up aborts when no null device can fill a closed "
                    "standard descriptor, before the library runs";
  }
  PackageTree tree;
  if (GetParam().without_output) {
    make_extension(tree.entry("EXT_one"), {});
  } else {
    fs::remove_all(tree.registry());
  }
  const std::variant<int, std::string> run = run_gen_without_null_device(
      tree, GetParam().how, GetParam().without_output ? STDOUT_FILENO : STDERR_FILENO);
  if (const std::string* refused = std::get_if<std::string>(&run)) GTEST_SKIP() << *refused;
  const int status = std::get<int>(run);
  EXPECT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), GetParam().without_output ? 0 : 101);
  EXPECT_EQ(read_file(tree.manifest()),
            GetParam().without_output ? kHeader + tree.line_for("EXT_one") + kTrailer : kHeader);
#endif
}

INSTANTIATE_TEST_SUITE_P(
    Ways, NoNullDeviceTest,
    testing::Values(
        NoNullDeviceCase{"empty_dev", NoNullDevice::kEmptyDev},
        NoNullDeviceCase{"chroot_root_folder_of_another_user", NoNullDevice::kChrootOfAnotherUser},
        NoNullDeviceCase{"chroot_root_folder_not_readable_by_its_owner",
                         NoNullDevice::kChrootNotReadableByItsOwner},
        NoNullDeviceCase{"empty_dev_without_standard_output", NoNullDevice::kEmptyDev, true}),
    [](const testing::TestParamInfo<NoNullDeviceCase>& param_info) {
      return param_info.param.name;
    });

TEST(PellamGenTest, RunningOutOfMemoryKeepsTheBufferedLines) {
#if defined(_WIN32)
  GTEST_SKIP() << "the test runner sets no memory limit on Windows";
#elif defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves far more address space than the limits tried here";
#else
  if (getenv("PROBE_TEST_VALGRIND") != nullptr) {
    GTEST_SKIP() << "memcheck cannot run a program under a small address-space limit";
  }
  if (programs_run_under_emulator()) {
    GTEST_SKIP() << "the limit would strike the emulator, not the program";
  }
  // Every address-space limit from the least the run needs downwards, so
  // that memory runs out at each allocation in turn. A long working
  // directory makes the strings of each entry take whole pages, and with no
  // padding on top of each heap growth, a limit strikes at each of them.
  PackageTree tree;
  use_deep_package(&tree, kPathLimit - 300);
  std::set<std::string> names;
  for (int i = 0; i < 4; ++i) {
    names.insert("EXT_" + std::to_string(i));
    make_extension(tree.entry("EXT_" + std::to_string(i)), {});
  }
  const std::string whole = kHeader + tree.lines_in_listing_order(names) + kTrailer;
  const fs::path script =
      write_script(tree.dir / "run-with-memory-limit",
                   "ulimit -v \"$PROBE_TEST_LIMIT_KIB\" && " + exec_command(pellam_gen()) + "\n");
  const auto run_with_limit = [&](long kib) {
    std::error_code ignored;
    fs::remove(tree.manifest(), ignored);
    RunOptions options = tree.options();
    options.env.push_back("GLIBC_TUNABLES=glibc.malloc.top_pad=0");
    options.env.push_back("PROBE_TEST_LIMIT_KIB=" + std::to_string(kib));
    return run_process(script, options);
  };

  // The least limit, in steps of a page, under which the run succeeds.
  long fails = 0, succeeds = 1 << 20;
  ASSERT_EQ(run_with_limit(succeeds).exit_status, 0);
  while (succeeds - fails > 4) {
    const long middle = (fails + succeeds) / 2 / 4 * 4;
    (run_with_limit(middle).exit_status == 0 ? succeeds : fails) = middle;
  }

  int kept_header = 0;
  for (long kib = succeeds - 4; kib > succeeds - 2048; kib -= 4) {
    const RunResult result = run_with_limit(kib);
    std::error_code error;
    // Below this, the run fails before it creates the manifest.
    if (!fs::exists(tree.manifest(), error)) break;
    SCOPED_TRACE("limit " + std::to_string(kib) + " KiB: " + result.err);
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exit_status, 101);
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1);
    // What was written before the failure, to the end of a line.
    const std::string manifest = read_file(tree.manifest());
    EXPECT_EQ(manifest, whole.substr(0, manifest.size()));
    EXPECT_TRUE(manifest.empty() || manifest.back() == '\n');
    const char kOutOfMemory[] = "pellam-gen: error: writing the manifest: out of memory\n";
    if (manifest == kHeader && result.err == kOutOfMemory) ++kept_header;
  }
  // Memory runs out while the lines of the first extension are being made,
  // with the header line in the file already.
  EXPECT_GT(kept_header, 0);
#endif
}

// ---------------------------------------------------------------------------
// What the manifest path names before the run.

/// Makes `count` extension folders, their names long enough that a thousand
/// lines outgrow a pipe's buffer (64 KiB), and
/// answers the whole manifest.
std::string make_many_extensions(const PackageTree& tree, int count) {
  std::set<std::string> names;
  for (int i = 0; i < count; ++i) {
    const std::string name = "EXT_with_a_longer_name_" + std::to_string(1000 + i);
    make_extension(tree.entry(name), {});
    names.insert(name);
  }
  return kHeader + tree.lines_in_listing_order(names) + kTrailer;
}

/// The test's own end of what stands at the manifest path, held while the
/// program runs.
class NodeEnd {
 public:
  virtual ~NodeEnd() = default;
  /// Called once the program has ended: the bytes that came through.
  virtual std::string finish() = 0;
};

#ifndef _WIN32
/// `fifo` opened with `flags`, or an exception.
int open_fifo(const fs::path& fifo, int flags) {
  const int fd = open(fifo.c_str(), flags | O_NONBLOCK | O_CLOEXEC);
  if (fd == -1) throw std::runtime_error("cannot open " + fifo.string());
  return fd;
}

/// Everything that can be read from `fd` without waiting.
std::string read_available(int fd) {
  std::string bytes;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<size_t>(n));
  return bytes;
}

/// A FIFO nobody reads. Opens it for reading when the program has not ended
/// within a few seconds, so that a program blocked in opening it goes on
/// and the suite does not hang, and fails the test then.
class HangGuard final : public NodeEnd {
 public:
  explicit HangGuard(const fs::path& fifo)
      : thread_([this, fifo] {
          std::unique_lock<std::mutex> lock(mutex_);
          if (ended_.wait_for(lock, std::chrono::seconds(10), [this] { return done_; })) return;
          fd_ = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        }) {}
  ~HangGuard() override {
    if (thread_.joinable()) (void)finish();
  }
  HangGuard(const HangGuard&) = delete;
  HangGuard& operator=(const HangGuard&) = delete;

  std::string finish() override {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    ended_.notify_all();
    thread_.join();
    if (fd_ != -1) {
      close(fd_);
      ADD_FAILURE() << "pellam-gen waited for a reader";
    }
    return "";
  }

 private:
  std::mutex mutex_;
  std::condition_variable ended_;
  bool done_ = false;
  int fd_ = -1;
  std::thread thread_;
};

/// A FIFO the test holds open for reading and writing, so its reads never
/// see an end, and reads once the program has ended.
class ReadAfterwards final : public NodeEnd {
 public:
  explicit ReadAfterwards(const fs::path& fifo) : fd_(open_fifo(fifo, O_RDWR)) {}
  ~ReadAfterwards() override { close(fd_); }
  ReadAfterwards(const ReadAfterwards&) = delete;
  ReadAfterwards& operator=(const ReadAfterwards&) = delete;

  std::string finish() override { return read_available(fd_); }

 private:
  int fd_;
};

/// A FIFO the test holds open for reading from the start, but reads only
/// from 0.3 s on, until the program closes it: a slow reader, whose full
/// buffer the program must wait on.
class LateReader final : public NodeEnd {
 public:
  explicit LateReader(const fs::path& fifo)
      : fd_(open_fifo(fifo, O_RDONLY)), thread_([this] { read_late(); }) {}
  ~LateReader() override {
    if (thread_.joinable()) thread_.join();
    close(fd_);
  }
  LateReader(const LateReader&) = delete;
  LateReader& operator=(const LateReader&) = delete;

  std::string finish() override {
    thread_.join();
    return received_;
  }

 private:
  void read_late() {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    char buffer[4096];
    while (std::chrono::steady_clock::now() < give_up) {
      pollfd polled{fd_, POLLIN, 0};
      (void)poll(&polled, 1, 100);
      const ssize_t n = read(fd_, buffer, sizeof buffer);
      if (n > 0) {
        received_.append(buffer, static_cast<size_t>(n));
      } else if (n == 0 && !received_.empty()) {
        return;  // The program has closed its end.
      }
      // Nothing yet: no writer so far, or an empty buffer.
    }
  }

  int fd_;
  std::string received_;
  std::thread thread_;
};
#endif

/// What stands at the manifest path when the program starts, and what the
/// run must make of it.
struct ManifestNodeCase {
  const char* name;
  /// Puts the node at `manifest`. Answers the test's end of it, or null
  /// when the manifest is read as a file after the run.
  std::unique_ptr<NodeEnd> (*make)(const fs::path& manifest);
  const char* failure = nullptr;  ///< Null: the run succeeds. Else its step and path, "%": reason.
  int extensions = 1;  ///< Extension folders in the registry (see make_many_extensions).
  bool posix_only = true;
};

void PrintTo(const ManifestNodeCase& c, std::ostream* os) { *os << c.name; }

class ManifestNodeTest : public testing::TestWithParam<ManifestNodeCase> {};

TEST_P(ManifestNodeTest, IsWrittenThroughOrFailsAtOnce) {
#ifdef _WIN32
  if (GetParam().posix_only) {
    GTEST_SKIP() << "Windows has neither FIFOs in its file systems nor an always full device";
  }
#endif
  PackageTree tree;
  const std::string whole = make_many_extensions(tree, GetParam().extensions);
  const std::unique_ptr<NodeEnd> end = GetParam().make(tree.manifest());
  const fs::file_type type = fs::symlink_status(tree.manifest()).type();

  const RunResult result = run_gen(tree.options());
  const std::string received = end ? end->finish() : "";
  if (GetParam().failure == nullptr) {
    expect_success(result);
    const std::string manifest = end ? received : read_file(tree.manifest());
    // A thousand lines are shown by their size alone.
    EXPECT_EQ(manifest.size(), whole.size());
    EXPECT_TRUE(manifest == whole) << (whole.size() < 4096 ? manifest : "(long)");
  } else {
    std::string diagnostic = GetParam().failure;
    diagnostic.replace(diagnostic.find('%'), 1, shown(text_of(tree.manifest())));
    expect_failure(result, diagnostic);
  }
  // Written through, never replaced by a file of the program's own.
  EXPECT_EQ(fs::symlink_status(tree.manifest()).type(), type);
}

const ManifestNodeCase kManifestNodeCases[] = {
    {"longer_file",
     [](const fs::path& manifest) -> std::unique_ptr<NodeEnd> {
       write_file(manifest, std::string(10000, 'x'));
       return nullptr;
     },
     nullptr, 1, /*posix_only=*/false},
#ifndef _WIN32
    {"full_device",
     [](const fs::path& manifest) -> std::unique_ptr<NodeEnd> {
       fs::create_symlink("/dev/full", manifest);
       return nullptr;
     },
     "writing %: No space left on device"},
    {"fifo_with_reader",
     [](const fs::path& manifest) -> std::unique_ptr<NodeEnd> {
       if (mkfifo(manifest.c_str(), 0644) != 0) throw std::runtime_error("mkfifo");
       return std::make_unique<ReadAfterwards>(manifest);
     }},
    // Opened without waiting for a reader, the FIFO must be written like
    // any file afterwards: waiting while its buffer is full.
    {"fifo_larger_than_its_buffer_with_a_late_reader",
     [](const fs::path& manifest) -> std::unique_ptr<NodeEnd> {
       if (mkfifo(manifest.c_str(), 0644) != 0) throw std::runtime_error("mkfifo");
       return std::make_unique<LateReader>(manifest);
     },
     nullptr, /*extensions=*/1000},
    {"fifo_without_reader",
     [](const fs::path& manifest) -> std::unique_ptr<NodeEnd> {
       if (mkfifo(manifest.c_str(), 0644) != 0) throw std::runtime_error("mkfifo");
       return std::make_unique<HangGuard>(manifest);
     },
     "creating %: No such device or address"},
#endif
};

INSTANTIATE_TEST_SUITE_P(
    Nodes, ManifestNodeTest, testing::ValuesIn(kManifestNodeCases),
    [](const testing::TestParamInfo<ManifestNodeCase>& param_info) {
      return param_info.param.name;
    });

class FileSizeLimitTest : public testing::TestWithParam<long> {};

TEST_P(FileSizeLimitTest, LeavesExactlyTheBytesThatFit) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows sets no limit on the size of the files a process writes";
#endif
  PackageTree tree;
  // More than 64 KiB of lines, so the limit can strike after an
  // earlier part of the manifest has already reached the file.
  const std::string whole = make_many_extensions(tree, 1000);
  const auto limit = static_cast<size_t>(GetParam());
  ASSERT_LT(limit, whole.size());

  RunOptions options = tree.options();
  options.file_size_limit = GetParam();
  const RunResult result = run_gen(options);
  expect_failure(result, "writing " + shown(text_of(tree.manifest())) + ": File too large");
  EXPECT_EQ(read_file(tree.manifest()), whole.substr(0, limit));
}

INSTANTIATE_TEST_SUITE_P(Limits, FileSizeLimitTest, testing::Values(0L, 10L, 100000L));

#ifdef __linux__
// Every line goes into the manifest as soon as it is formed, so a run killed
// midway leaves the header and the lines listed so far. The manifest is a
// FIFO of one page, which holds the run where it writes once the page is
// full: the test reads the header and one line, kills the program there and
// takes what else came through, whole lines that end before the trailer.
TEST(PellamGenTest, KilledMidRunLeavesTheLinesWrittenSoFar) {
  PackageTree tree;
  // Several pages of lines, and fewer than 64 KiB: a program that kept its
  // lines in a buffer of that size would leave a line cut short here.
  const std::string whole = make_many_extensions(tree, 300);
  ASSERT_GT(whole.size(), 8192u);
  ASSERT_LT(whole.size(), 65536u);
  ASSERT_EQ(mkfifo(tree.manifest().c_str(), 0644), 0);
  const probe::Fd reader(open(tree.manifest().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  ASSERT_TRUE(reader.valid());
  ASSERT_GE(fcntl(reader.get(), F_SETPIPE_SZ, 4096), 0);

  std::vector<std::string> words = program_command(pellam_gen());
  std::vector<std::string> env = base_environment();
  env.push_back("OUT_DIR=" + text_of(tree.out));
  std::vector<char*> argv, envp;
  for (std::string& word : words) argv.push_back(word.data());
  for (std::string& entry : env) envp.push_back(entry.data());
  argv.push_back(nullptr);
  envp.push_back(nullptr);
  const pid_t pid = fork();
  ASSERT_NE(pid, -1);
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    if (null == -1 || dup2(null, 1) == -1 || dup2(null, 2) == -1 || chdir(tree.package.c_str()) != 0) {
      _exit(126);
    }
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }

  // The header and the first line, read as they arrive.
  std::string received;
  const auto read_available = [&] {
    char buffer[4096];
    ssize_t n;
    while ((n = read(reader.get(), buffer, sizeof buffer)) > 0) {
      received.append(buffer, static_cast<size_t>(n));
    }
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::count(received.begin(), received.end(), '\n') < 2 &&
         std::chrono::steady_clock::now() < deadline) {
    pollfd polled{reader.get(), POLLIN, 0};
    (void)poll(&polled, 1, 100);
    read_available();
  }
  kill(pid, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  read_available();

  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
      << "the run ended before it was killed, status " << status;
  EXPECT_GE(std::count(received.begin(), received.end(), '\n'), 2);
  EXPECT_LT(received.size(), whole.size());
  EXPECT_EQ(received, whole.substr(0, received.size()));
  EXPECT_TRUE(!received.empty() && received.back() == '\n') << "a line cut short";
}
#endif

}  // namespace
}  // namespace probe_test
