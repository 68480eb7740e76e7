// A second program on a disk root: sets the driver up at start and answers commands from its
// standard input, one line each ("setup", "quit"), with the driver's text for the result. It
// ends at the end of its input, which releases what it holds.
#include <cstdio>
#include <cstring>

#include "zentrio.h"

int main() {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::printf("%s\n", a3ksfsErrorText(a3kaspiSetup()));
  char line[64];
  while (std::fgets(line, sizeof line, stdin)) {
    if (std::strcmp(line, "setup\n") == 0)
      std::printf("%s\n", a3ksfsErrorText(a3kaspiSetup()));
    else if (std::strcmp(line, "quit\n") == 0)
      std::printf("%s\n", a3ksfsErrorText(a3kaspiQuit()));
    else
      std::printf("unknown command\n");
  }
  return 0;
}
