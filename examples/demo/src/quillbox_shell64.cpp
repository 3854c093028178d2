// The 64-bit component of the demo: a console program built for x86-64, which
// the installer copies only on 64-bit Windows.
#include <stdio.h>

int main() {
  printf("Quillbox shell host, 64-bit\n");
  return sizeof(void*) == 8 ? 0 : 1;
}
