// pellam-gen: writes the extension manifest "webgl_exts.rs" into OUT_DIR, an
// array expression with one include_bytes! element per extension folder of
// the package's api_webgl/extensions registry, in the platform's listing
// order; and tells Cargo to run it again when that registry changes.

#include "programs/pellam/quoted_literal.h"
#include "probe/directive.h"
#include "probe/env.h"
#include "probe/fs.h"
#include "probe/program.h"
#include "programs/entries.h"

namespace {

/// Stops the program as a failed build of the step `step` on `path`, which
/// the diagnostic shows after it, for the reason `error`.
[[noreturn]] void fail_on(probe::TextView step, probe::NativeView path, probe::TextView error) {
  probe::Text text(step);
  probe::append_display_text(path, &text);
  probe::fail_build(text, error);
}

/// fail_on for `relative`, a path below the listed folder `root`.
[[noreturn]] void fail_below(probe::TextView step, const probe::NativeString& root,
                             const probe::NativeString& relative, probe::TextView error) {
  probe::NativeString path = root;
  probe::append_path(relative, &path);
  fail_on(step, path, error);
}

/// The manifest file. Each line goes into it as soon as it is formed, so
/// that a run that stops leaves exactly the lines written before it stopped.
class Manifest {
 public:
  /// Creates or truncates the manifest at `path`, or stops the program.
  explicit Manifest(probe::NativeString path) : path_(static_cast<probe::NativeString&&>(path)) {
    probe::TextView error;
    if (!file_.create(path_, &error)) fail_on("creating ", path_, error);
  }

  /// Writes `line` into the file, or stops the program.
  void write(probe::TextView line) {
    probe::TextView error;
    if (!file_.write(line, &error)) fail_writing(error);
  }

  /// Closes the file, or stops the program.
  void finish() {
    probe::TextView error;
    if (!file_.close(&error)) fail_writing(error);
  }

 private:
  [[noreturn]] void fail_writing(probe::TextView error) { fail_on("writing ", path_, error); }

  probe::NativeString path_;
  probe::OutputFile file_;
};

/// Writes the header line, one line per extension of the registry and the
/// trailer line into `*manifest`, or stops the program.
void write_lines(Manifest* manifest) {
  probe::NativeString root;
  probe::TextView error;
  if (!probe::current_directory(&root, &error)) {
    probe::fail_build("reading the working directory", error);
  }
  probe::append_path(probe::native_from_utf8("api_webgl/extensions"), &root);

  manifest->write("&[\n");

  probe::DirectoryListing listing;
  if (!listing.open(root, &error)) fail_on("listing ", root, error);
  const probe::NativeString extension_file = probe::native_from_utf8("extension.xml");
  // Reused for every entry: once they have grown to the longest name, the
  // loop allocates nothing, however many entries the registry holds.
  probe::NativeString name, relative_file, path;
  probe::Text name_text, file_text, line;
  probe::PathKind kind = probe::PathKind::kNothing;
  for (;;) {
    if (!listing.next(&name, &error)) fail_on("listing ", root, error);
    if (name.empty()) break;
    // Every name is checked first, also of entries that are left out below.
    if (!probe::native_to_utf8(name, &name_text, &error)) {
      fail_below("reading the name of ", root, name, error);
    }
    // Examined relative to the listing: however long the whole path is. A
    // path that is not there is left out; one that cannot be examined stops
    // the run, as leaving it out would build the package without it.
    if (!listing.examine(name, &kind, &error)) fail_below("examining ", root, name, error);
    if (kind != probe::PathKind::kDirectory || name_text.view() == "template") continue;
    relative_file = name;
    probe::append_path(extension_file, &relative_file);
    if (!listing.examine(relative_file, &kind, &error)) {
      fail_below("examining ", root, relative_file, error);
    }
    if (kind != probe::PathKind::kRegularFile) continue;
    path = root;
    probe::append_path(relative_file, &path);
    if (!probe::native_to_utf8(path, &file_text, &error)) fail_on("reading the path ", path, error);
    line.assign("&*include_bytes!(");
    pellam::append_quoted_literal(file_text, &line);
    line.append("),\n");
    manifest->write(line.view());
  }

  manifest->write("]\n");
}

int pellam_gen() {
  // Cargo watches a folder's whole tree, the folder's own modification time
  // included, which changes when an extension folder is added, renamed or
  // removed, also one copied in with old times. Without the line it would
  // watch only the newest time among the package's files, and build on with
  // a manifest of the old registry. Written first, so that it stands
  // whichever step fails, and a standard output that refuses it stops the
  // program before it touches any manifest.
  probe::emit_directive("cargo:rerun-if-changed=api_webgl/extensions");
  const probe::Text out_dir = probe::require_env_text("OUT_DIR");
  // Joined with the file name, an empty value would put the manifest into
  // the root folder; no build tool means that.
  if (out_dir.empty()) probe::fail_build("reading OUT_DIR", "empty");
  probe::NativeString manifest_path = probe::native_from_utf8(out_dir);
  probe::append_path(probe::native_from_utf8("webgl_exts.rs"), &manifest_path);
  Manifest manifest(static_cast<probe::NativeString&&>(manifest_path));
  // Once the manifest exists, running out of memory (or, in a build with
  // exceptions, one escaping) is a failure of writing it.
  probe::set_failure_step("writing the manifest");
  write_lines(&manifest);
  manifest.finish();
  return 0;
}

}  // namespace

PROBE_ENTRY(pellam_gen_main) {
  return probe::run_program("pellam-gen", argv, pellam_gen);
}
