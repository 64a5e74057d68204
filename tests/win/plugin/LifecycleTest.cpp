// The plug-in as the host meets it: its description, the start-up with its three error boxes, and
// the shut-down and unload rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "base/Owned.h"
#include "support/PluginHarness.h"

namespace {

// Every SetTimer call the plug-in makes, as "id,elapse,proc" or "id,elapse,none". It is shared by
// all tests, so SetUp and each case that patches again clear it first.
std::vector<std::string> timers;
// Replaces the plug-in's import of SetTimer. It records the call and puts a "SetTimer" line in the
// trace, so its order against other traced calls can be checked. It then starts the real timer, so
// the window still gets its WM_TIMER messages.
UINT_PTR WINAPI RecordSetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC proc) {
  timers.push_back(std::to_string(id) + "," + std::to_string(elapse) + "," +
                   (proc ? "proc" : "none"));
  DevTraceAppend("SetTimer");
  return SetTimer(window, id, elapse, proc);
}

// The name the patched GetModuleFileNameW reports; set before each Start that uses the patch.
std::string moduleName;
// Copies moduleName into the caller's buffer, cut to size - 1 characters plus the terminator, and
// returns the copied length. For example, "Orvendale.plg" with size 260 returns 13.
DWORD WINAPI FakeModuleFileName(HMODULE, LPWSTR buffer, DWORD size) {
  const std::wstring name = Wide(moduleName);
  lstrcpynW(buffer, name.c_str(), static_cast<int>(size));
  return static_cast<DWORD>(std::min<size_t>(name.size(), size - 1));
}

// Each test gets a fresh harness with skins written and SetTimer patched. Settings and Start are
// left to the test, so a start-up fault can be set before it.
class Lifecycle : public ::testing::Test {
 protected:
  void SetUp() override {
    timers.clear();
    // Held for the whole test, so every SetTimer call made during Start and later is recorded.
    timerPatch_ =
        host_.Plugin().Patch("USER32.dll", "SetTimer", reinterpret_cast<void*>(RecordSetTimer));
    host_.WriteSkins();
  }

  // Position of the first trace line that begins with `prefix`, or -1.
  static int IndexOf(const std::string& prefix) {
    // A copy taken at call time; positions refer to the trace as it stands when IndexOf is asked.
    std::vector<std::string> trace = PluginHarness::Trace();
    for (size_t i = 0; i < trace.size(); ++i)
      if (trace[i].compare(0, prefix.size(), prefix) == 0) return static_cast<int>(i);
    return -1;
  }

  PluginHarness host_;
  std::unique_ptr<ImportPatch> timerPatch_;
};

// GetPluginInfo must work before Start and return the same pointer on every call.
TEST_F(Lifecycle, DescriptionIsCompleteBeforeTheStartAndStable) {
  PluginInfo* info = host_.Plugin().GetPluginInfo();
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(host_.Plugin().GetPluginInfo(), info);
  EXPECT_EQ(info->InfoSize, static_cast<int>(sizeof(PluginInfo)));
  EXPECT_STREQ(info->DisplayName, "Calendar");
  EXPECT_STREQ(info->SettingsSection, "Calendar");
  // Sixteen rows: two group headings and fourteen settings.
  ASSERT_EQ(info->SettingCount, 16);

  struct Row {
    const char* key;
    int kind;
    const char* caption;
  };
  // Rows with a null key are the group headings, of kind 26. Every other row's caption equals its
  // key.
  const Row rows[] = {{nullptr, 26, "General"},
                      {"XPos", 2, "XPos"},
                      {"YPos", 2, "YPos"},
                      {"Font", 12, "Font"},
                      {"Color", 6, "Color"},
                      {"WeekEnd color", 6, "WeekEnd color"},
                      {"Message font", 12, "Message font"},
                      {"Message color", 6, "Message color"},
                      {"Input font", 12, "Input font"},
                      {"Drop shadow", 1, "Drop shadow"},
                      {"Cell size", 2, "Cell size"},
                      {"ZOrder", 16, "ZOrder"},
                      {nullptr, 26, "Skin"},
                      {"Main Skin", 14, "Main Skin"},
                      {"Current Date", 14, "Current Date"},
                      {"Event", 14, "Event"}};
  for (int i = 0; i < 16; ++i) {
    const SettingDescriptor& row = info->Settings[i];
    SCOPED_TRACE("row " + std::to_string(i + 1));
    // Heading rows must carry a null key, which EXPECT_STREQ cannot compare, so they are checked
    // as pointers.
    if (rows[i].key == nullptr)
      EXPECT_EQ(row.Key, nullptr);
    else
      EXPECT_STREQ(row.Key, rows[i].key);
    EXPECT_EQ(row.Kind, rows[i].kind);
    EXPECT_STREQ(row.Caption, rows[i].caption);
    EXPECT_EQ(row.Reserved, 0);
    // Index 11 is ZOrder, checked after the loop. Every other row must have MaxIndex 0 and no
    // option list.
    if (i == 11) continue;
    EXPECT_EQ(row.MaxIndex, 0);
    EXPECT_EQ(row.Options, nullptr);
  }
  const SettingDescriptor& zorder = info->Settings[11];
  // MaxIndex is the last valid index of Options, so 2 means three names.
  EXPECT_EQ(zorder.MaxIndex, 2);
  ASSERT_NE(zorder.Options, nullptr);
  EXPECT_STREQ(zorder.Options[0], "Desktop");
  EXPECT_STREQ(zorder.Options[1], "Normal");
  EXPECT_STREQ(zorder.Options[2], "Always on top");
}

TEST_F(Lifecycle, AboutTextHasTenLinesWithoutATrailingBreak) {
  std::string about = host_.Plugin().GetPluginInfo()->AboutText;
  std::vector<std::string> lines;
  size_t start = 0;
  // Splits at each CR LF. The piece after the last break is pushed on its own, so a trailing CR LF
  // would make an eleventh, empty line and fail the count.
  for (size_t at; (at = about.find("\r\n", start)) != std::string::npos; start = at + 2)
    lines.push_back(about.substr(start, at - start));
  lines.push_back(about.substr(start));
  ASSERT_EQ(lines.size(), 10u);
  // Text in lines 1-5, 7, 9 and 10; lines 6 and 8 are the empty lines that set the paragraphs
  // apart.
  for (size_t i = 0; i < lines.size(); ++i)
    EXPECT_EQ(lines[i].empty(), i == 5 || i == 7) << "line " << i + 1 << ": " << lines[i];
  // A CR or LF left inside a line means a break that was not a CR LF pair.
  for (const std::string& line : lines)
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << "every break is CR LF: " << line;
}

TEST_F(Lifecycle, PluginFolderIsTheFileNameUpToItsLastBackslash) {
  // The folder runs up to and including the last backslash of the module name. A name without one
  // gives no folder part, so the stored main skin is the name with "main.png" appended directly.
  const struct {
    const char* fileName;
    const char* mainSkin;
  } cases[] = {
      {"D:\\Tools\\Plugins\\Orvendale.plg", "D:\\Tools\\Plugins\\main.png"},
      {"Orvendale.plg", "Orvendale.plgmain.png"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fileName);
    PluginHarness host;
    moduleName = c.fileName;
    // Patched on this case's own harness before Start, so the plug-in reads the fake name.
    auto patch = host.Plugin().Patch("KERNEL32.dll", "GetModuleFileNameW",
                                     reinterpret_cast<void*>(FakeModuleFileName));
    DevSetNoWindow(1);  // the folder is found before the window is made
    host.Start();
    // With no settings file, the first start stores the main skin path built from the folder.
    EXPECT_EQ(host.StoredSetting("Main Skin"), c.mainSkin);
  }
}

// XPos and YPos from the settings reach the window call unchanged. ZOrder 0 gives flags 11, while
// 1 and 2 give 9.
TEST_F(Lifecycle, WindowIsCreatedWithTheStoredPlaceAndZOrder) {
  const struct {
    int zorder;
    int flags;
  } cases[] = {{0, 11}, {1, 9}, {2, 9}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.zorder);
    PluginHarness host;
    host.WriteSkins();
    host.WriteCompleteSettings();
    WritePrivateProfileStringA("Calendar", "ZOrder", std::to_string(c.zorder).c_str(),
                               host.SettingsFile().c_str());
    WritePrivateProfileStringA("Calendar", "XPos", "120", host.SettingsFile().c_str());
    WritePrivateProfileStringA("Calendar", "YPos", "130", host.SettingsFile().c_str());
    host.Start();
    std::vector<std::string> calls = PluginHarness::TraceOf("CreateBexilWND(");
    ASSERT_EQ(calls.size(), 1u);
    std::smatch m;
    // Captures seven integers from the traced call, skipping the sixth argument (anything without
    // a comma).
    ASSERT_TRUE(std::regex_match(
        calls[0], m,
        std::regex(
            R"(CreateBexilWND\((-?\d+), (-?\d+), (-?\d+), (-?\d+), (-?\d+), [^,]+, (-?\d+), (-?\d+)\).*)")))
        << calls[0];
    EXPECT_EQ(m[1], "120");
    EXPECT_EQ(m[2], "130");
    EXPECT_EQ(m[3], "77");
    EXPECT_EQ(m[4], std::to_string(c.zorder));
    EXPECT_EQ(m[5], std::to_string(c.flags));
    EXPECT_EQ(m[6], "77");
    EXPECT_EQ(m[7], "0");
  }
}

// With complete settings there is no error box and the window is visible. Exactly one timer is
// started, and the window object holds two references.
TEST_F(Lifecycle, FullStartShowsTheWindowAndStartsTheOneSecondTimer) {
  host_.WriteCompleteSettings();
  host_.Start();
  EXPECT_TRUE(PluginHarness::MessageBoxes().empty());
  ASSERT_NE(host_.Window(), nullptr);
  EXPECT_TRUE(IsWindowVisible(host_.WindowHandle()));
  // "0,1000,none" means id 0, 1000 ms and no TIMERPROC, in RecordSetTimer's format.
  EXPECT_EQ(timers, (std::vector<std::string>{"0,1000,none"}));
  EXPECT_EQ(DevWindowRefCount(host_.Window()), 2) << "the host's reference and the plug-in's own";
  // The face is built before the window is shown, and the timer started last.
  EXPECT_LT(IndexOf("CreateLayer("), IndexOf("SetVisible(1)"));
  EXPECT_LT(IndexOf("SetVisible(1)"), IndexOf("SetTimer"));
}

// Each case sets one fault before Start. Exactly one error box must appear, and how far start-up
// goes after it depends on the fault.
TEST_F(Lifecycle, StartUpFailuresShowTheirBoxAndStopWhereTheyMust) {
  const struct {
    const char* name;
    void (*fault)();
    const char* message;
    bool windowMade;
    bool faceBuilt;  // and so the window shown and the timer started
  } cases[] = {
      {"no window", [] { DevSetNoWindow(1); }, "Bexil window wasn't created", false, false},
      {"old host", [] { DevSetVersion(19199); }, "Old version of Bexil! Please update Bexil", true,
       false},
      {"missing skin", [] { DevSetSkinFails(1); }, "Please load skin!", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PluginHarness host;
    host.WriteSkins();
    host.WriteCompleteSettings();
    // Each case's harness gets its own patch, and timers is shared, so it is cleared per case.
    timers.clear();
    auto timerPatch =
        host.Plugin().Patch("USER32.dll", "SetTimer", reinterpret_cast<void*>(RecordSetTimer));
    c.fault();
    host.Start();
    ASSERT_EQ(PluginHarness::MessageBoxes().size(), 1u);
    const MessageBoxCall& box = PluginHarness::MessageBoxes()[0];
    EXPECT_EQ(box.text, c.message);
    EXPECT_EQ(box.caption, "Error");
    // MB_TOPMOST | MB_ICONEXCLAMATION, with the default OK button.
    EXPECT_EQ(box.style, 0x40030u);
    EXPECT_EQ(box.owner, nullptr);
    // The box is bracketed by the host's modal messages, each sent exactly once.
    EXPECT_EQ(PluginHarness::TraceOf("HostBeginModal(0, 0)").size(), 1u);
    EXPECT_EQ(PluginHarness::TraceOf("HostEndModal(0, 0)").size(), 1u);
    EXPECT_LT(IndexOf("HostBeginModal(0, 0)"), IndexOf("MessageBoxA("));
    EXPECT_LT(IndexOf("MessageBoxA("), IndexOf("HostEndModal(0, 0)"));

    // Only the missing-skin case builds the face, starts the timer and shows the window, and it
    // does so after the box. The no-window and old-host cases stop before CreateLayer.
    EXPECT_EQ(IndexOf("CreateLayer(") != -1, c.faceBuilt);
    EXPECT_EQ(!timers.empty(), c.faceBuilt);
    if (c.faceBuilt) {
      EXPECT_LT(IndexOf("MessageBoxA("), IndexOf("CreateLayer(")) << "the face follows the box";
    }
    if (c.windowMade) {
      EXPECT_EQ(IsWindowVisible(host.WindowHandle()) != 0, c.faceBuilt);
    } else {
      // There is no window object, so none of its operations can have been called.
      EXPECT_EQ(IndexOf("AddRef("), -1);
      EXPECT_EQ(IndexOf("GetVersion("), -1);
    }
  }
}

// 19199, one below the bound, is refused. 0x80000000 would be negative as a signed int, yet it
// must be accepted.
TEST_F(Lifecycle, VersionIsComparedUnsignedAgainst19200) {
  const struct {
    unsigned version;
    bool accepted;
  } cases[] = {{19199, false}, {19200, true}, {0x80000000u, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    PluginHarness host;
    host.WriteSkins();
    host.WriteCompleteSettings();
    DevSetVersion(c.version);
    host.Start();
    EXPECT_EQ(PluginHarness::MessageBoxes().empty(), c.accepted);
    EXPECT_EQ(IsWindowVisible(host.WindowHandle()) != 0, c.accepted);
  }
}

// The WM_TIMER loads the marker picture, so DoneModule has two pictures to free as well as the
// window to destroy.
TEST_F(Lifecycle, DoneModuleDestroysTheWindowAndReleasesBothPictures) {
  host_.WriteCompleteSettings();
  host_.Start();
  HWND window = host_.WindowHandle();
  HostWindow* object = host_.Window();
  host_.Send(WM_TIMER);  // the marker picture is loaded by the first refresh
  DevTraceClear();
  host_.Plugin().DoneModule();
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(PluginHarness::TraceOf("FreePicture(").size(), 2u);
  // Unload after DoneModule must not release the window object: its count stays at 2.
  host_.Plugin().Unload();
  // Forgotten, not released: the host holds its own reference and the plug-in's is dropped unused.
  EXPECT_EQ(DevWindowRefCount(object), 2);
  // After DoneModule and Unload, the trace may hold only FreePicture and GetHandle lines.
  for (const std::string& line : PluginHarness::Trace())
    EXPECT_TRUE(line.rfind("FreePicture(", 0) == 0 || line.rfind("GetHandle(", 0) == 0)
        << "no window-object call after the window is gone: " << line;
}

// Without DoneModule, Unload drops the plug-in's reference exactly once, taking the count from 2
// to 1.
TEST_F(Lifecycle, UnloadWithoutDoneModuleReleasesTheWindowObjectOnce) {
  host_.WriteCompleteSettings();
  host_.Start();
  HostWindow* object = host_.Window();
  HWND window = host_.WindowHandle();
  ASSERT_EQ(DevWindowRefCount(object), 2);
  host_.Plugin().Unload();
  EXPECT_EQ(DevWindowRefCount(object), 1);
  EXPECT_EQ(PluginHarness::TraceOf("Release(").size(), 1u);
  DestroyWindow(window);  // the host's own clean-up; the plug-in is gone
}

// With no window, each DoneModule call still frees two pictures, so two calls give four
// FreePicture lines.
TEST_F(Lifecycle, DoneModuleWithoutAWindowStillReleasesPicturesAndMayRepeat) {
  DevSetNoWindow(1);
  host_.WriteCompleteSettings();
  host_.Start();
  DevTraceClear();
  host_.Plugin().DoneModule();
  host_.Plugin().DoneModule();
  EXPECT_EQ(PluginHarness::TraceOf("FreePicture(").size(), 4u);
}

// A second calendar on the same reminders is told so, the file named with its own letters: in a
// folder whose name the code page lacks, never by its short (8.3) name.
TEST(SecondCalendar, IsToldTheRemindersPathInItsOwnLetters) {
  // The suffix ends the plug-in folder's name. The Greek one holds letters outside the test's code
  // page, so only a wide call can show that path.
  const struct {
    const char* what;
    std::string suffix;  // ends the plug-in folder's name (UTF-8)
    bool wide;           // said with the wide call
  } cases[] = {
      {"a folder of the code page", "-Kalender", false},
      {"a Greek folder",
       "-\xCE\x97\xCE\xBC\xCE\xB5\xCF\x81\xCE\xBF\xCE\xBB\xCF\x8C\xCE\xB3\xCE\xB9\xCE\xBF", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PluginHarness host(c.suffix);
    host.WriteSkins();  // no settings: the first start names the skins as the host can open them
    const std::string events = host.Plugin().Folder() + "events.txt";
    // Holding this claim on the events file before Start makes the plug-in find another calendar
    // already running on the same reminders.
    NamedClaim first;
    ASSERT_TRUE(first.Take(NamedClaim::ForFile(L"Orvendale-reminders", Wide(events))));
    host.Start();
    ASSERT_EQ(PluginHarness::MessageBoxes().size(), 1u);
    const MessageBoxCall& box = PluginHarness::MessageBoxes()[0];
    EXPECT_EQ(box.caption, "Error");
    // The box must name the events path exactly as the harness built it, followed by ". ".
    EXPECT_NE(
        box.text.find("Another calendar is already running on the reminders in " + events + ". "),
        std::string::npos)
        << box.text;
    // A tilde would mean the short 8.3 name had been used.
    EXPECT_EQ(box.text.find('~'), std::string::npos) << box.text;
    // Only the folder the code page lacks is said through MessageBoxW; the code-page folder gives
    // no wide call.
    EXPECT_EQ(PluginHarness::TraceOf("MessageBoxW(").size(), c.wide ? 1u : 0u);
  }
}

}  // namespace
