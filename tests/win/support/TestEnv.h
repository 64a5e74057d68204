// Small helpers shared by the Windows tests: scratch folders and whole-file reads and writes.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

// Paths here are UTF-8 and opened with the wide calls, so that a test may use a folder of any name.

// A fresh, empty folder under the system's temporary folder, removed with its files on destruction.
// Path() ends with a backslash. `suffix` (UTF-8) ends the folder's name.
class ScratchDir {
 public:
  explicit ScratchDir(const std::string& suffix = std::string());
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + name; }

 private:
  std::string path_;
};

// Whole-file helpers; ReadFileBytes returns false when the file cannot be opened.
bool ReadFileBytes(const std::string& path, std::string* bytes);
void WriteFileBytes(const std::string& path, const std::string& bytes);
bool FileExists(const std::string& path);
// The file's bytes, or "" when it cannot be read.
std::string ReadWholeFile(const std::string& path);
// Writes a PNG through GDI+ from straight (not premultiplied) 0xAARRGGBB pixels, row after row, top
// first. Fails the test when the file cannot be written.
void WritePng(const std::string& path, int width, int height, const std::vector<uint32_t>& argb);
// A local time on the given day at the given hour, every other field zero, as a patched clock
// answers it.
SYSTEMTIME DayAt(int year, int month, int day, int hour);
// Names of the files in a folder (not . and ..).
std::string ListFolder(const std::string& folder);
// The folder that holds the running test program (ends with a backslash).
std::string ProgramFolder();
// UTF-8 as UTF-16 and back, for the wide calls.
std::wstring Wide(const std::string& utf8);
std::string Utf8(const std::wstring& wide);
// Copies a file; false when it cannot.
bool CopyWholeFile(const std::string& from, const std::string& to);

// What a program of this build folder did when run to its end.
struct ProgramRun {
  DWORD ExitCode = 0;
  std::string Output;  // stdout and stderr together
};
// Runs `program` from this test program's folder with the arguments, in the folder `workingDir`;
// fails the test when it does not end within a minute.
ProgramRun RunProgram(const std::string& program, const std::string& arguments,
                      const std::string& workingDir);
// The same for a program anywhere (its path and the arguments in UTF-8).
ProgramRun RunProgramAt(const std::string& program, const std::string& arguments,
                        const std::string& workingDir);
