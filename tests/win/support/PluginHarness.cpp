/*
 * Runs one plug-in copy per test against the reference host. The constructor resets the host,
 * points the settings store at a scratch ini file and patches the plug-in's imports, so that
 * message boxes are recorded and answered at once and the local time is fixed. The recorded boxes,
 * the box callback and today's date live in this file's static state, so every harness shares them
 * and each constructor resets them. A test writes settings and skins, calls Start, then drives the
 * window with Send and reads what the plug-in drew from the host trace.
 */
#include "support/PluginHarness.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "OwnedWindow.h"

namespace {

// Shared by all harnesses and cleared by each constructor, so a test sees only its own boxes.
std::vector<MessageBoxCall> messageBoxes;
std::function<void()> whileMessageBox;
// SYSTEMTIME order is year, month, day of week, day, hour and so on; each constructor overwrites
// it through SetToday.
SYSTEMTIME today = {2026, 12, 5, 11, 10, 0, 0, 0};

// A null text or caption is recorded as "". The box is recorded before the callback runs, so the
// callback can already see it; IDOK answers as if confirmed.
int WINAPI RecordMessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT style) {
  messageBoxes.push_back({owner, text ? text : "", caption ? caption : "", style});
  DevTraceAppend(("MessageBoxA(\"" + std::string(text ? text : "") + "\")").c_str());
  if (whileMessageBox) whileMessageBox();
  return IDOK;
}

// The calendar's own warnings use the wide call: their text is recorded in UTF-8.
int WINAPI RecordMessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT style) {
  auto utf8 = [](LPCWSTR wide) {
    std::string bytes;
    if (wide == nullptr) return bytes;
    // With length -1 the size counts the terminating null: L"ab" gives 3.
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    // At least one byte is kept so &bytes[0] is valid even when conversion fails and size is 0.
    bytes.resize(size > 0 ? static_cast<size_t>(size) : 1);
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, &bytes[0], size, nullptr, nullptr);
    // Drops the terminator, so "ab\0" becomes "ab"; a failed conversion ends as "".
    bytes.resize(bytes.size() - 1);
    return bytes;
  };
  messageBoxes.push_back({owner, utf8(text), utf8(caption), style});
  DevTraceAppend(("MessageBoxW(\"" + utf8(text) + "\")").c_str());
  if (whileMessageBox) whileMessageBox();
  return IDOK;
}

// Reads the shared date on every call, so SetToday or SetClock after Start is seen at the
// plug-in's next read.
void WINAPI FixedLocalTime(LPSYSTEMTIME time) {
  *time = today;
}

// The handle under which the store file is registered and then handed to the host record.
const int SettingsHandle = 1;

}  // namespace

PluginHarness::PluginHarness(const std::string& folderSuffix) : plugin_(folderSuffix) {
  messageBoxes.clear();
  whileMessageBox = nullptr;
  SetToday(2026, 12, 11);
  DevResetHost();
  settingsFile_ = settingsDir_.File("settings.ini");
  DevSetStoreFile(SettingsHandle, settingsFile_.c_str());
  host_.Fill(SettingsHandle, DevHostMainWindow(), 77);
  messageBoxPatch_ =
      plugin_.Patch("USER32.dll", "MessageBoxA", reinterpret_cast<void*>(RecordMessageBox));
  messageBoxWPatch_ =
      plugin_.Patch("USER32.dll", "MessageBoxW", reinterpret_cast<void*>(RecordMessageBoxW));
  clockPatch_ =
      plugin_.Patch("KERNEL32.dll", "GetLocalTime", reinterpret_cast<void*>(FixedLocalTime));
  // Cleared last so that the trace holds none of the setup's calls.
  DevTraceClear();
}

PluginHarness::~PluginHarness() {
  // Stop the plug-in before its patches go: the import table is part of the module being freed.
  if (Window() != nullptr && IsWindow(WindowHandle())) plugin_.DoneModule();
  messageBoxPatch_.reset();
  messageBoxWPatch_.reset();
  clockPatch_.reset();
  // Unloaded only after every patch is reset.
  plugin_.Unload();
}

void PluginHarness::WriteSettings(const std::vector<std::string>& lines) {
  std::string text = "[Calendar]\r\n";
  // Lines are written exactly as given, with no escaping or checks.
  for (const std::string& line : lines) text += line + "\r\n";
  WriteFileBytes(settingsFile_, text);
}

void PluginHarness::WriteSkins(int width) {
  const std::string dir = plugin_.Folder();
  // ASSERT_TRUE returns from this function on failure, so the later pictures are not written.
  ASSERT_TRUE(WriteSolidPng(dir + "main.png", width, 184, 0xC0FFFFFF));
  ASSERT_TRUE(WriteSolidPng(dir + "curdate.png", 23, 23, 0x80FF0000));
  ASSERT_TRUE(WriteSolidPng(dir + "event.png", 23, 23, 0x800000FF));
}

void PluginHarness::WriteCompleteSettings(int cellSize) {
  const std::string dir = plugin_.Folder();
  WriteSettings({"Cell size=" + std::to_string(cellSize), "WeekEnd color=b7",
                 "Hint font=Comic Sans MS,8,000,0", "Input font=Comic Sans MS,8,000,0",
                 "Message font=Comic Sans MS,9,000,204", "Message color=800000", "XPos=400",
                 "YPos=500", "Font=Comic Sans MS,11,100,204", "Color=800000",
                 "Main Skin=" + dir + "main.png", "Current Date=" + dir + "curdate.png",
                 "Event=" + dir + "event.png", "Drop shadow=0", "ZOrder=0"});
}

std::string PluginHarness::StoredSetting(const char* key) const {
  char value[1024] = "";
  // Values longer than 1023 characters come back truncated.
  GetPrivateProfileStringA("Calendar", key, "", value, sizeof value, settingsFile_.c_str());
  return value;
}

void PluginHarness::Start() {
  plugin_.InitGlobalModule(&host_.Context);
  window_ = DevLastWindow();  // DevResetHost, in the constructor, forgot any earlier one
  // A null window leaves the handle null, and InputBox and the destructor then do nothing with it.
  handle_ = window_ ? window_->Vtbl->GetHandle(window_) : nullptr;
}

HWND PluginHarness::InputBox() const {
  return handle_ != nullptr ? FindOwnedWindow(handle_, "Edit") : nullptr;
}

LRESULT PluginHarness::Send(UINT message, WPARAM wParam, LPARAM lParam) const {
  return SendMessageA(WindowHandle(), message, wParam, lParam);
}

bool PluginHarness::PumpUntilNewWindow(DWORD ms) {
  const DWORD start = GetTickCount();
  // Unsigned subtraction keeps the elapsed time right across a GetTickCount wraparound.
  while (DevLastWindow() == window_ && GetTickCount() - start < ms) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    // Waits at most 5 ms for new input so the loop can check the window and the deadline again.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
  }
  // On timeout, or when the host reports no window, the old window and handle are kept.
  if (DevLastWindow() == window_ || DevLastWindow() == nullptr) return false;
  window_ = DevLastWindow();
  handle_ = window_->Vtbl->GetHandle(window_);
  return true;
}

std::vector<std::string> PluginHarness::Trace() {
  std::vector<std::string> lines;
  std::istringstream text(DevTraceText());
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> PluginHarness::TraceOf(const std::string& prefix) {
  std::vector<std::string> found;
  for (const std::string& line : Trace())
    if (line.compare(0, prefix.size(), prefix) == 0) found.push_back(line);
  return found;
}

std::string PluginHarness::DrawnText(const std::string& line) {
  const size_t open = line.find('"');
  // For DrawTextDC(dc, "May", {0,0,9,9}) this yields May.
  return line.substr(open + 1, line.find("\", {", open) - open - 1);
}

std::string PluginHarness::BottomBandAt(LPARAM at) const {
  Send(WM_MOUSEMOVE, 0, at);
  // Cleared after the move, so only the tick's drawing is counted.
  DevTraceClear();
  Send(WM_TIMER);
  const std::vector<std::string> texts = TraceOf("DrawTextDC(");
  Send(WM_MOUSELEAVE);
  // The tick is expected to draw the month band first and then the bottom band.
  return texts.size() == 2 ? DrawnText(texts.back()) : std::string();
}

std::string PluginHarness::BottomBandWhen(LPARAM at,
                                          const std::function<bool(const std::string&)>& wanted,
                                          DWORD ms) const {
  const DWORD start = GetTickCount();
  std::string band;
  while (!wanted(band = BottomBandAt(at)) && GetTickCount() - start < ms) Sleep(50);
  return band;
}

std::function<bool(const std::string&)> PluginHarness::Has(const std::string& part) {
  return [part](const std::string& text) { return text.find(part) != std::string::npos; };
}

// F(a, "x, y", {1, 2}) = 3 yields a, "x, y" with its quotes, and {1, 2}: quotes and braces stay in
// the field, and only top-level commas split.
std::vector<std::string> PluginHarness::Fields(const std::string& line) {
  std::vector<std::string> fields;
  const size_t open = line.find('(');
  if (open == std::string::npos) return fields;
  std::string field;
  int depth = 0;
  bool quoted = false;
  for (size_t i = open + 1; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      if (c == '\\' && i + 1 < line.size())
        field += line[i++];
      else if (c == '"')
        quoted = false;
    } else if (c == '"') {
      quoted = true;
    } else if (c == '(' || c == '{') {
      ++depth;
    } else if ((c == ')' || c == '}') && depth > 0) {
      --depth;
    } else if (c == ')' || (c == ',' && depth == 0)) {
      if (c == ')' && fields.empty() && field.empty()) return fields;  // Name()
      fields.push_back(field);
      field.clear();
      if (c == ')') return fields;
      // Skips one space after a comma so the next field does not start with it.
      if (i + 1 < line.size() && line[i + 1] == ' ') ++i;
      continue;
    }
    field += c;
  }
  return {};  // no closing parenthesis: not a call line
}

// Returns the shared list itself, so a test may clear it between steps.
std::vector<MessageBoxCall>& PluginHarness::MessageBoxes() {
  return messageBoxes;
}

void PluginHarness::WhileMessageBox(std::function<void()> action) {
  whileMessageBox = std::move(action);
}

void PluginHarness::SetToday(int year, int month, int day) {
  // Replaces the whole value, so a time set earlier by SetClock is lost.
  today = DayAt(year, month, day, 10);
}

void PluginHarness::SetClock(int hour, int minute) {
  today.wHour = static_cast<WORD>(hour);
  today.wMinute = static_cast<WORD>(minute);
}

bool WriteSolidPng(const std::string& path, int width, int height, DWORD argb) {
  WritePng(path, width, height, std::vector<uint32_t>(static_cast<size_t>(width) * height, argb));
  // WritePng reports trouble as a fatal gtest failure; an earlier fatal failure in the same test
  // also makes this false.
  return !::testing::Test::HasFatalFailure();
}
