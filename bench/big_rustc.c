/* A compiler stand-in whose --version answer is ANSWER_BYTES long (at least
 * the version text): "rustc 1.35.0 ", then 'x' up to the size, then a line
 * feed. */
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int write_all(const char *bytes, size_t size) {
  while (size > 0) {
    const ssize_t n = write(1, bytes, size);
    if (n < 0) return -1;
    bytes += n;
    size -= (size_t)n;
  }
  return 0;
}

int main(void) {
  static const char head[] = "rustc 1.35.0 ";
  static char filler[1 << 16];
  const char *wanted = getenv("ANSWER_BYTES");
  unsigned long long left = wanted ? strtoull(wanted, NULL, 10) : 0;
  const size_t fixed = sizeof head - 1 + 1;
  left = left > fixed ? left - fixed : 0;
  memset(filler, 'x', sizeof filler);
  if (write_all(head, sizeof head - 1) != 0) return 1;
  while (left > 0) {
    const size_t chunk = left < sizeof filler ? (size_t)left : sizeof filler;
    if (write_all(filler, chunk) != 0) return 1;
    left -= chunk;
  }
  return write_all("\n", 1) != 0;
}
