// pellam-gen: writes the extension manifest "webgl_exts.rs" into OUT_DIR, an
// array expression with one include_bytes! element per extension folder of
// the package's api_webgl/extensions registry, in the platform's listing
// order; and tells Cargo to run it again when that registry changes.

#include <exception>
#include <new>
#include <string>
#include <string_view>

#include "programs/pellam/quoted_literal.h"
#include "probe/directive.h"
#include "probe/env.h"
#include "probe/fs.h"
#include "probe/program.h"
#include "programs/entries.h"

namespace {

/// The manifest file behind a write buffer. Every failure after the file
/// exists goes through fail(), which first puts the buffered lines into the
/// file, so a stopped run leaves exactly the lines written before it stopped.
class Manifest {
 public:
  /// Creates or truncates the manifest at `path`, or stops the program.
  explicit Manifest(probe::NativeString path) : path_(std::move(path)) {
    std::string error;
    if (!file_.create(path_, &error)) {
      probe::fail_build("creating " + probe::display_text(path_), error);
    }
    buffer_.reserve(kFlushSize + 4096);
  }

  /// Adds `text` to the manifest; a failed write stops the program.
  void write(std::string_view text) {
    buffer_.append(text);
    if (buffer_.size() >= kFlushSize) flush();
  }

  /// Puts the lines so far into the file, then stops the program with the
  /// diagnostic "<step>: <reason>".
  [[noreturn]] void fail(std::string_view step, std::string_view reason) {
    flush();
    // The buffer's memory goes back before the diagnostic is put together,
    // in case memory ran out.
    std::string().swap(buffer_);
    probe::fail_build(step, reason);
  }

  /// Puts the last lines into the file and closes it, or stops the program.
  void finish() {
    flush();
    std::string error;
    if (!file_.close(&error)) fail_writing(error);
  }

 private:
  /// Large enough that writes cost little next to the listing, small enough
  /// that memory does not grow with the registry.
  static constexpr size_t kFlushSize = size_t{64} * 1024;

  void flush() {
    if (buffer_.empty()) return;
    std::string error;
    const bool written = file_.write(buffer_, &error);
    buffer_.clear();
    if (!written) fail_writing(error);
  }

  [[noreturn]] void fail_writing(std::string_view error) {
    probe::fail_build("writing " + probe::display_text(path_), error);
  }

  probe::NativeString path_;
  probe::OutputFile file_;
  std::string buffer_;
};


/// Writes the header line, one line per extension of the registry and the
/// trailer line into `*manifest`, or stops the program.
void write_lines(Manifest* manifest) {
  probe::NativeString root;
  std::string error;
  if (!probe::current_directory(&root, &error)) {
    manifest->fail("reading the working directory", error);
  }
  probe::append_path(probe::native_from_utf8("api_webgl/extensions"), &root);

  manifest->write("&[\n");

  probe::DirectoryListing listing;
  if (!listing.open(root, &error)) manifest->fail("listing " + probe::display_text(root), error);
  const probe::NativeString extension_file = probe::native_from_utf8("extension.xml");
  // Reused for every entry: once they have grown to the longest name, the
  // loop allocates nothing, however many entries the registry holds.
  probe::NativeString name, relative_file, path;
  std::string name_text, file_text, line;
  probe::PathKind kind = probe::PathKind::kNothing;
  for (;;) {
    if (!listing.next(&name, &error)) manifest->fail("listing " + probe::display_text(root), error);
    if (name.empty()) break;
    // Every name is checked first, also of entries that are left out below.
    if (!probe::native_to_utf8(name, &name_text, &error)) {
      path = root;
      probe::append_path(name, &path);
      manifest->fail("reading the name of " + probe::display_text(path), error);
    }
    // Examined relative to the listing: however long the whole path is. A
    // path that is not there is left out; one that cannot be examined stops
    // the run, as leaving it out would build the package without it.
    if (!listing.examine(name, &kind, &error)) {
      path = root;
      probe::append_path(name, &path);
      manifest->fail("examining " + probe::display_text(path), error);
    }
    if (kind != probe::PathKind::kDirectory) continue;
    if (name_text == "template") continue;
    relative_file = name;
    probe::append_path(extension_file, &relative_file);
    path = root;
    probe::append_path(relative_file, &path);
    if (!listing.examine(relative_file, &kind, &error)) {
      manifest->fail("examining " + probe::display_text(path), error);
    }
    if (kind != probe::PathKind::kRegularFile) continue;
    if (!probe::native_to_utf8(path, &file_text, &error)) {
      manifest->fail("reading the path " + probe::display_text(path), error);
    }
    line.assign("&*include_bytes!(");
    pellam::append_quoted_literal(file_text, &line);
    line.append("),\n");
    manifest->write(line);
  }

  manifest->write("]\n");
}

// An exception that escapes before the manifest exists ends the program
// through the library, as in every probe; after, the buffered lines go into
// the file first.
int pellam_gen() {
  // Cargo watches a folder's whole tree, the folder's own modification time
  // included, which changes when an extension folder is added, renamed or
  // removed, also one copied in with old times. Without the line it would
  // watch only the newest time among the package's files, and build on with
  // a manifest of the old registry. Written first, so that it stands
  // whichever step fails, and a standard output that refuses it stops the
  // program before it touches any manifest.
  probe::emit_directive("cargo:rerun-if-changed=api_webgl/extensions");
  const std::string out_dir = probe::require_env_text("OUT_DIR");
  // Joined with the file name, an empty value would put the manifest into
  // the root folder; no build tool means that.
  if (out_dir.empty()) probe::fail_build("reading OUT_DIR", "empty");
  probe::NativeString manifest_path = probe::native_from_utf8(out_dir);
  probe::append_path(probe::native_from_utf8("webgl_exts.rs"), &manifest_path);
  Manifest manifest(std::move(manifest_path));
  try {
    write_lines(&manifest);
  } catch (const std::bad_alloc&) {
    // Unwinding has given back what the lines took; the buffered ones still
    // go into the file, as on every other failure.
    manifest.fail("writing the manifest", "out of memory");
  } catch (const std::exception& exception) {
    manifest.fail("writing the manifest", exception.what());
  }
  manifest.finish();
  return 0;
}

}  // namespace

PROBE_ENTRY(pellam_gen_main) {
  return probe::run_program("pellam-gen", argv, pellam_gen);
}
