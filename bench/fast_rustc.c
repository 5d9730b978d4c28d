/* A compiler stand-in that answers --version at once. */
#include <string.h>
#include <unistd.h>

int main(void) {
  static const char text[] = "rustc 1.48.0 (7eac88abb 2020-11-16)\n";
  return write(1, text, strlen(text)) < 0;
}
