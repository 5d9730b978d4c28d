/* The least a probe that asks nothing must do: write its lines. */
#include <unistd.h>

int main(void) {
  static const char lines[] = "cargo:rustc-cfg=atomic_cas\ncargo:rerun-if-changed=build.rs\n";
  return write(1, lines, sizeof lines - 1) < 0;
}
