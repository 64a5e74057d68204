// e2e_hold FILE SECONDS: holds FILE open for writing, as a text editor or a sync tool does (others
// may read it, not write it), says "held" on standard output, and lets go after SECONDS. The
// end-to-end scenarios run it as the other program at work on events.txt.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  HANDLE file =
      CreateFileA(argv[1], GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  std::printf("held\n");
  std::fflush(stdout);
  Sleep(static_cast<DWORD>(std::atof(argv[2]) * 1000));
  CloseHandle(file);
  return 0;
}
