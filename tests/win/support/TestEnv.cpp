#include "support/TestEnv.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <atomic>

#include "Picture.h"
#include "WidePath.h"

namespace {

void RemoveTree(const std::string& folder) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(Wide(folder + "*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      std::string name = Utf8(found.cFileName);
      if (name == "." || name == "..") continue;
      std::string path = folder + name;
      SetFileAttributesW(Wide(path).c_str(), FILE_ATTRIBUTE_NORMAL);
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        RemoveTree(path + "\\");
      else
        DeleteFileW(Wide(path).c_str());
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  RemoveDirectoryW(Wide(folder).c_str());
}

}  // namespace

// The tests name files as the reference host does: UTF-8, opened by their wide names.
std::wstring Wide(const std::string& utf8) {
  return devhost::WidePath(utf8);
}

std::string Utf8(const std::wstring& wide) {
  return devhost::Utf8Path(wide);
}

bool CopyWholeFile(const std::string& from, const std::string& to) {
  return CopyFileW(Wide(from).c_str(), Wide(to).c_str(), FALSE) != 0;
}

ScratchDir::ScratchDir(const std::string& suffix) {
  static std::atomic<int> counter{0};
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  for (;;) {
    path_ = std::string(temp) + "orv-" + std::to_string(GetCurrentProcessId()) + "-" +
            std::to_string(counter++) + suffix + "\\";
    if (CreateDirectoryW(Wide(path_).c_str(), nullptr)) break;
  }
}

ScratchDir::~ScratchDir() {
  RemoveTree(path_);
}

bool ReadFileBytes(const std::string& path, std::string* bytes) {
  HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bytes->clear();
  char chunk[4096];
  DWORD got = 0;
  while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) bytes->append(chunk, got);
  CloseHandle(file);
  return true;
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  HANDLE file =
      CreateFileW(Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
}

std::string ReadWholeFile(const std::string& path) {
  std::string bytes;
  return ReadFileBytes(path, &bytes) ? bytes : std::string();
}

void WritePng(const std::string& path, int width, int height, const std::vector<uint32_t>& argb) {
  ASSERT_EQ(argb.size(), static_cast<size_t>(width) * height);
  ASSERT_TRUE(devhost::SavePng(argb.data(), width, height, false, path)) << path;
}

bool FileExists(const std::string& path) {
  return GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

SYSTEMTIME DayAt(int year, int month, int day, int hour) {
  SYSTEMTIME time = {};
  time.wYear = static_cast<WORD>(year);
  time.wMonth = static_cast<WORD>(month);
  time.wDay = static_cast<WORD>(day);
  time.wHour = static_cast<WORD>(hour);
  return time;
}

std::string ListFolder(const std::string& folder) {
  std::string names;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(Wide(folder + "*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    std::string name = Utf8(found.cFileName);
    if (name == "." || name == "..") continue;
    if (!names.empty()) names += " ";
    names += name;
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return names;
}

std::string ProgramFolder() {
  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder(path, n);
  return folder.substr(0, folder.find_last_of('\\') + 1);
}

ProgramRun RunProgramAt(const std::string& program, const std::string& arguments,
                        const std::string& workingDir) {
  ProgramRun run;
  ScratchDir outputDir;
  const std::string outputPath = outputDir.File("output.txt");
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE output = CreateFileW(Wide(outputPath).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_NE(output, INVALID_HANDLE_VALUE);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = output;
  startup.hStdError = output;
  std::wstring command = Wide("\"" + program + "\" " + arguments);
  PROCESS_INFORMATION process{};
  BOOL started = CreateProcessW(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr,
                                Wide(workingDir).c_str(), &startup, &process);
  CloseHandle(output);
  EXPECT_TRUE(started) << program << " " << arguments;
  if (!started) return run;
  if (WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0) {
    ADD_FAILURE() << "the program did not end: " << program << " " << arguments;
    TerminateProcess(process.hProcess, 99);
    WaitForSingleObject(process.hProcess, 5000);
  }
  GetExitCodeProcess(process.hProcess, &run.ExitCode);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  ReadFileBytes(outputPath, &run.Output);
  return run;
}

ProgramRun RunProgram(const std::string& program, const std::string& arguments,
                      const std::string& workingDir) {
  return RunProgramAt(ProgramFolder() + program, arguments, workingDir);
}
