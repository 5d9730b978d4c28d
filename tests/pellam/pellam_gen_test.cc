// pellam-gen run in package trees built per test: which registry entries the
// manifest lists and in what order, how their paths are quoted, and what each
// failure leaves behind.

#include <dirent.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tests/program_runner.h"

namespace probe_test {
namespace {

namespace fs = std::filesystem;

const std::string kHeader = "&[\n";
const std::string kTrailer = "]\n";

/// The names in `dir` in the order readdir returns them, without "." and "..".
std::vector<std::string> listing_order(const fs::path& dir) {
  std::vector<std::string> names;
  DIR* listing = opendir(dir.c_str());
  if (listing == nullptr) throw std::runtime_error("cannot list " + dir.string());
  while (const dirent* entry = readdir(listing)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(listing);
  return names;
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
    package = dir / name;
    fs::create_directories(registry());
  }

  fs::path registry() const { return package / "api_webgl" / "extensions"; }
  fs::path manifest() const { return out / "webgl_exts.rs"; }

  /// The registry root as the program forms it: the working directory, which
  /// the system reports without links, and the relative part.
  std::string root_text() const { return fs::canonical(package).string() + "/api_webgl/extensions"; }

  /// The manifest line of extension `name`, for a root that needs no escapes.
  std::string line_for(const std::string& name) const {
    return "&*include_bytes!(\"" + root_text() + "/" + name + "/extension.xml\"),\n";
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
    RunOptions options({"OUT_DIR=" + out.string()});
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

RunResult run_gen(const RunOptions& options) { return run_program(bin_dir() / "pellam-gen", options); }

void expect_failure(const RunResult& result, const std::string& step_and_reason) {
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_status, 101);
  EXPECT_EQ(result.err, "pellam-gen: error: " + step_and_reason + "\n");
}

void expect_success(const RunResult& result) {
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_status, 0);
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
    make_extension(tree.registry() / name, {});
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

struct SelectionCase {
  const char* name;
  const char* entry;  ///< The entry's name in the registry.
  /// Makes the entry at its path; `elsewhere` is a folder outside the registry.
  void (*make)(const fs::path& entry, const fs::path& elsewhere);
  bool listed;
};

void PrintTo(const SelectionCase& c, std::ostream* os) { *os << c.name; }

class SelectionTest : public testing::TestWithParam<SelectionCase> {};

TEST_P(SelectionTest, ListsOnlyFoldersWithASpecificationFile) {
  PackageTree tree;
  const fs::path elsewhere = tree.dir / "elsewhere";
  fs::create_directory(elsewhere);
  // A regular extension beside the case's entry shows that leaving an entry
  // out does not end the listing.
  make_extension(tree.registry() / "EXT_companion", {});
  GetParam().make(tree.registry() / GetParam().entry, elsewhere);
  std::set<std::string> listed = {"EXT_companion"};
  if (GetParam().listed) listed.insert(GetParam().entry);

  const RunResult result = run_gen(tree.options());
  expect_success(result);
  EXPECT_EQ(read_file(tree.manifest()), kHeader + tree.lines_in_listing_order(listed) + kTrailer);
}

INSTANTIATE_TEST_SUITE_P(
    Entries, SelectionTest,
    testing::Values(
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
                      true},
        SelectionCase{"broken_link", "EXT_broken",
                      [](const fs::path& entry, const fs::path& elsewhere) {
                        fs::create_directory_symlink(elsewhere / "missing", entry);
                      },
                      false},
        SelectionCase{"link_to_plain_file", "EXT_file_link",
                      [](const fs::path& entry, const fs::path& elsewhere) {
                        write_file(elsewhere / "file", "x");
                        fs::create_symlink(elsewhere / "file", entry);
                      },
                      false},
        SelectionCase{"file_is_a_link", "EXT_file_link_inside",
                      [](const fs::path& entry, const fs::path& elsewhere) {
                        fs::create_directory(entry);
                        write_file(elsewhere / "shared.xml", "<extension/>\n");
                        fs::create_symlink(elsewhere / "shared.xml", entry / "extension.xml");
                      },
                      true},
        SelectionCase{"file_is_a_broken_link", "EXT_broken_file_link",
                      [](const fs::path& entry, const fs::path& elsewhere) {
                        fs::create_directory(entry);
                        fs::create_symlink(elsewhere / "missing.xml", entry / "extension.xml");
                      },
                      false},
        // Opening the FIFO would block the program; it must only be examined.
        SelectionCase{"file_is_a_fifo", "EXT_fifo",
                      [](const fs::path& entry, const fs::path&) {
                        fs::create_directory(entry);
                        if (mkfifo((entry / "extension.xml").c_str(), 0644) != 0) {
                          throw std::runtime_error("mkfifo");
                        }
                      },
                      false}),
    [](const testing::TestParamInfo<SelectionCase>& param_info) { return param_info.param.name; });

// ---------------------------------------------------------------------------
// Text: quoting and names that are not Unicode.

TEST(PellamGenTest, QuotesTheWorkingDirectoryInEveryLine) {
  PackageTree tree;
  // Quote, double quote, backslash, tab, line feed, space, e with acute,
  // combining acute, zero-width space, no-break space.
  tree.use_package("pkg'\"\\\t\n \u00E9\u0301\u200B\u00A0end");
  make_extension(tree.registry() / "EXT_one", {});
  make_extension(tree.registry() / "EXT_two", {});
  const std::string root = fs::canonical(tree.dir).string() + R"(/pkg\'\"\\\t\n )" + "\u00E9" +
                           R"(\u{301}\u{200b}\u{a0}end/api_webgl/extensions/)";
  std::string lines;
  for (const std::string& name : listing_order(tree.registry())) {
    lines += "&*include_bytes!(\"" + root + name + "/extension.xml\"),\n";
  }

  const RunResult result = run_gen(tree.options());
  expect_success(result);
  EXPECT_EQ(read_file(tree.manifest()), kHeader + lines + kTrailer);
}

struct BadNameCase {
  const char* name;
  void (*make)(const fs::path& entry, const fs::path& elsewhere);
};

void PrintTo(const BadNameCase& c, std::ostream* os) { *os << c.name; }

class BadNameTest : public testing::TestWithParam<BadNameCase> {};

TEST_P(BadNameTest, StopsAfterTheLinesListedBefore) {
  PackageTree tree;
  std::set<std::string> good;
  for (int i = 0; i < 8; ++i) {
    good.insert("EXT_" + std::to_string(i));
    make_extension(tree.registry() / ("EXT_" + std::to_string(i)), {});
  }
  const std::string bad = "bad\xFF";
  GetParam().make(tree.registry() / bad, {});
  std::set<std::string> before;
  for (const std::string& name : listing_order(tree.registry())) {
    if (name == bad) break;
    before.insert(name);
  }

  const RunResult result = run_gen(tree.options());
  expect_failure(result, "reading the name of " + tree.root_text() + "/bad\\xff: not valid Unicode text");
  EXPECT_EQ(read_file(tree.manifest()), kHeader + tree.lines_in_listing_order(before));
}

INSTANTIATE_TEST_SUITE_P(
    Entries, BadNameTest,
    testing::Values(
        BadNameCase{"plain_file", [](const fs::path& entry, const fs::path&) { write_file(entry, "x"); }},
        BadNameCase{"extension_folder", make_extension}),
    [](const testing::TestParamInfo<BadNameCase>& param_info) { return param_info.param.name; });

TEST(PellamGenTest, NonUnicodeWorkingDirectoryStopsAtTheFirstListedExtension) {
  PackageTree tree;
  tree.use_package("pkg\xFF");
  make_extension(tree.registry() / "EXT_one", {});
  const RunResult result = run_gen(tree.options());
  expect_failure(result, "reading the path " + fs::canonical(tree.dir).string() +
                             "/pkg\\xff/api_webgl/extensions/EXT_one/extension.xml: not valid Unicode text");
  EXPECT_EQ(read_file(tree.manifest()), kHeader);
}

TEST(PellamGenTest, NonUnicodeWorkingDirectoryIsFineWhenNothingIsListed) {
  PackageTree tree;
  tree.use_package("pkg\xFF");
  make_extension(tree.registry() / "template", {});
  write_file(tree.registry() / "README", "x");
  const RunResult result = run_gen(tree.options());
  expect_success(result);
  EXPECT_EQ(read_file(tree.manifest()), kHeader + kTrailer);
}

// ---------------------------------------------------------------------------
// Failures: status 101, one diagnostic line, and what is left behind.

/// How a failure case runs and what it must leave.
struct Outcome {
  RunOptions options;
  fs::path program = bin_dir() / "pellam-gen";
  std::string diagnostic;                ///< Step and reason.
  std::optional<std::string> manifest;   ///< Nothing: no manifest may exist anywhere.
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
  make_extension(tree.registry() / "EXT_one", {});
  const Outcome outcome = GetParam().setup(tree);

  const RunResult result = run_program(outcome.program, outcome.options);
  expect_failure(result, outcome.diagnostic);
  if (outcome.manifest) {
    EXPECT_EQ(read_file(tree.manifest()), *outcome.manifest);
  } else {
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(tree.dir)) {
      EXPECT_NE(entry.path().filename(), "webgl_exts.rs") << entry.path();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Steps, FailureTest,
    testing::Values(
        FailureCase{"out_dir_not_set",
                    [](PackageTree& tree) {
                      Outcome o = outcome_in(tree);
                      o.options.env = {"PATH=/usr/bin:/bin"};
                      o.diagnostic = "reading OUT_DIR: not set";
                      return o;
                    }},
        FailureCase{"out_dir_not_unicode",
                    [](PackageTree& tree) {
                      // The folder exists, so a manifest would show up in it.
                      fs::create_directory(tree.out / "\xFF");
                      Outcome o = outcome_in(tree);
                      o.options.env = {"OUT_DIR=" + (tree.out / "\xFF").string()};
                      o.diagnostic = "reading OUT_DIR: not valid Unicode text";
                      return o;
                    }},
        FailureCase{"out_dir_missing",
                    [](PackageTree& tree) {
                      Outcome o = outcome_in(tree);
                      o.options.env = {"OUT_DIR=" + (tree.out / "missing").string()};
                      o.diagnostic = "creating " + (tree.out / "missing").string() +
                                     "/webgl_exts.rs: No such file or directory";
                      return o;
                    }},
        FailureCase{"working_directory_removed",
                    [](PackageTree& tree) {
                      // The program starts inside a folder removed just before.
                      const fs::path gone = tree.dir / "gone";
                      fs::create_directory(gone);
                      const fs::path script = tree.dir / "run-in-removed-folder";
                      write_file(script, "#!/bin/sh\ncd '" + gone.string() + "' && rmdir '" +
                                             gone.string() + "' && exec '" +
                                             (bin_dir() / "pellam-gen").string() + "'\n");
                      fs::permissions(script, fs::perms::owner_all);
                      Outcome o = outcome_in(tree);
                      o.options.env.push_back("PATH=/usr/bin:/bin");
                      o.program = script;
                      o.diagnostic = "reading the working directory: No such file or directory";
                      o.manifest = "";
                      return o;
                    }},
        FailureCase{"registry_missing",
                    [](PackageTree& tree) {
                      fs::remove_all(tree.registry());
                      Outcome o = outcome_in(tree);
                      o.diagnostic = "listing " + tree.root_text() + ": No such file or directory";
                      o.manifest = kHeader;
                      return o;
                    }},
        FailureCase{"registry_is_a_file",
                    [](PackageTree& tree) {
                      fs::remove_all(tree.registry());
                      write_file(tree.registry(), "x");
                      Outcome o = outcome_in(tree);
                      o.diagnostic = "listing " + tree.root_text() + ": Not a directory";
                      o.manifest = kHeader;
                      return o;
                    }},
        FailureCase{"registry_missing_below_a_line_feed",
                    [](PackageTree& tree) {
                      // The diagnostic stays one line: the line feed is shown escaped.
                      tree.use_package("line\nfeed");
                      fs::remove_all(tree.registry());
                      Outcome o = outcome_in(tree);
                      o.diagnostic = "listing " + fs::canonical(tree.dir).string() +
                                     "/line\\nfeed/api_webgl/extensions: No such file or directory";
                      o.manifest = kHeader;
                      return o;
                    }}),
    [](const testing::TestParamInfo<FailureCase>& param_info) { return param_info.param.name; });

TEST(PellamGenTest, WriteFailureOnAFullDevice) {
  PackageTree tree;
  make_extension(tree.registry() / "EXT_one", {});
  fs::create_symlink("/dev/full", tree.manifest());
  const RunResult result = run_gen(tree.options());
  expect_failure(result, "writing " + tree.manifest().string() + ": No space left on device");
  // The link was written through, not replaced.
  ASSERT_TRUE(fs::is_symlink(tree.manifest()));
  EXPECT_EQ(fs::read_symlink(tree.manifest()), "/dev/full");
}

class FileSizeLimitTest : public testing::TestWithParam<long> {};

TEST_P(FileSizeLimitTest, LeavesExactlyTheBytesThatFit) {
  PackageTree tree;
  // More lines than one write buffer holds, so the limit can strike after an
  // earlier part of the manifest has already reached the file.
  std::set<std::string> names;
  for (int i = 0; i < 1000; ++i) {
    const std::string name = "EXT_with_a_longer_name_" + std::to_string(1000 + i);
    make_extension(tree.registry() / name, {});
    names.insert(name);
  }
  const std::string whole = kHeader + tree.lines_in_listing_order(names) + kTrailer;
  const auto limit = static_cast<size_t>(GetParam());
  ASSERT_LT(limit, whole.size());

  RunOptions options = tree.options();
  options.file_size_limit = GetParam();
  const RunResult result = run_gen(options);
  expect_failure(result, "writing " + tree.manifest().string() + ": File too large");
  EXPECT_EQ(read_file(tree.manifest()), whole.substr(0, limit));
}

INSTANTIATE_TEST_SUITE_P(Limits, FileSizeLimitTest, testing::Values(0L, 10L, 100000L));

}  // namespace
}  // namespace probe_test
