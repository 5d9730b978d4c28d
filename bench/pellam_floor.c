/* The least work writing the extension manifest takes, as a yardstick for
 * pellam-gen: list the registry with readdir, examine each entry and its
 * specification file with one stat call each, and write each line with one
 * write call as soon as it is formed, as the job asks (a run that stops
 * leaves the lines listed so far). No text checks, no escapes, no error
 * reports.
 * Run like pellam-gen: OUT_DIR set, the package root as working directory. */

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

int main(void) {
  const char *out_dir = getenv("OUT_DIR");
  char cwd[PATH_MAX], root[PATH_MAX + 32], manifest[PATH_MAX + 32];
  char entry[2 * PATH_MAX], file[2 * PATH_MAX + 32], line[2 * PATH_MAX + 64];
  if (out_dir == NULL || getcwd(cwd, sizeof cwd) == NULL) return 101;
  snprintf(manifest, sizeof manifest, "%s/webgl_exts.rs", out_dir);
  snprintf(root, sizeof root, "%s/api_webgl/extensions", cwd);

  const int out = open(manifest, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (out == -1) return 101;
  if (write(out, "&[\n", 3) != 3) return 101;

  DIR *dir = opendir(root);
  if (dir == NULL) return 101;
  struct dirent *e;
  struct stat info;
  while ((e = readdir(dir)) != NULL) {
    if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
    snprintf(entry, sizeof entry, "%s/%s", root, e->d_name);
    if (stat(entry, &info) != 0 || !S_ISDIR(info.st_mode)) continue;
    if (strcmp(e->d_name, "template") == 0) continue;
    snprintf(file, sizeof file, "%s/extension.xml", entry);
    if (stat(file, &info) != 0 || !S_ISREG(info.st_mode)) continue;
    const int length = snprintf(line, sizeof line, "&*include_bytes!(\"%s\"),\n", file);
    if (write(out, line, (size_t)length) != length) return 101;
  }
  closedir(dir);

  if (write(out, "]\n", 2) != 2) return 101;
  return close(out) == 0 ? 0 : 101;
}
