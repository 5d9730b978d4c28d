// pellam-gen: writes the extension manifest "webgl_exts.rs" into OUT_DIR, an
// array expression with one include_bytes! element per extension folder of
// the package's api_webgl/extensions registry, in the platform's listing order.

#include <exception>
#include <string>
#include <string_view>

#include "gen/pellam/quoted_literal.h"
#include "probe/directive.h"
#include "probe/env.h"
#include "probe/fs.h"
#include "probe/stdio.h"

namespace {

/// The manifest file behind a write buffer. Every failure after the file
/// exists goes through fail(), which first puts the buffered lines into the
/// file, so a stopped run leaves exactly the lines written before it stopped.
class Manifest {
 public:
  /// Creates or truncates the manifest at `path`, or stops the program.
  explicit Manifest(probe::NativeString path) : path_(std::move(path)) {
    const std::string error = file_.create(path_);
    if (!error.empty()) probe::fail_build("creating " + probe::display_text(path_), error);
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
    probe::fail_build(step, reason);
  }

  /// Puts the last lines into the file and closes it, or stops the program.
  void finish() {
    flush();
    const std::string error = file_.close();
    if (!error.empty()) fail_writing(error);
  }

 private:
  /// Large enough that writes cost little next to the listing, small enough
  /// that memory does not grow with the registry.
  static constexpr size_t kFlushSize = size_t{64} * 1024;

  void flush() {
    if (buffer_.empty()) return;
    const std::string error = file_.write(buffer_);
    buffer_.clear();
    if (!error.empty()) fail_writing(error);
  }

  [[noreturn]] void fail_writing(std::string_view error) {
    probe::fail_build("writing " + probe::display_text(path_), error);
  }

  probe::NativeString path_;
  probe::OutputFile file_;
  std::string buffer_;
};

}  // namespace

int main() try {
  // Before any file is opened, so the manifest never lands on descriptor 0-2.
  probe::prepare_process();

  const std::string out_dir = probe::require_env_text("OUT_DIR");
  probe::NativeString manifest_path = probe::native_from_utf8(out_dir);
  probe::append_path(&manifest_path, probe::native_from_utf8("webgl_exts.rs"));
  Manifest manifest(std::move(manifest_path));

  probe::NativeString root;
  if (const std::string error = probe::current_directory(&root); !error.empty()) {
    manifest.fail("reading the working directory", error);
  }
  probe::append_path(&root, probe::native_from_utf8("api_webgl/extensions"));

  manifest.write("&[\n");

  probe::DirectoryListing listing;
  if (const std::string error = listing.open(root); !error.empty()) {
    manifest.fail("listing " + probe::display_text(root), error);
  }
  const probe::NativeString extension_file = probe::native_from_utf8("extension.xml");
  // Reused for every entry: once they have grown to the longest name, the
  // loop allocates nothing, however many entries the registry holds.
  probe::NativeString name, entry_path, file_path;
  std::string name_text, file_text, line, error;
  while (listing.next(&name, &error)) {
    entry_path = root;
    probe::append_path(&entry_path, name);
    // Every name is checked first, also of entries that are left out below.
    if (!probe::native_to_utf8(name, &name_text, &error)) {
      manifest.fail("reading the name of " + probe::display_text(entry_path), error);
    }
    if (!probe::is_directory(entry_path)) continue;
    if (name_text == "template") continue;
    file_path = entry_path;
    probe::append_path(&file_path, extension_file);
    if (!probe::is_regular_file(file_path)) continue;
    if (!probe::native_to_utf8(file_path, &file_text, &error)) {
      manifest.fail("reading the path " + probe::display_text(file_path), error);
    }
    line.assign("&*include_bytes!(");
    pellam::append_quoted_literal(file_text, &line);
    line.append("),\n");
    manifest.write(line);
  }
  if (!error.empty()) manifest.fail("listing " + probe::display_text(root), error);

  manifest.write("]\n");
  manifest.finish();
  return 0;
} catch (const std::exception& exception) {
  // Only running out of memory throws here; it must still end as a failed
  // build with a diagnostic rather than an abort.
  probe::fail_build("writing the manifest", exception.what());
}
