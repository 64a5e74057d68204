// The host program from outside, as a user runs it: the picture of the calendar it writes for a
// fixed date and reminder file, compared with a checked-in reference, and its clear refusals.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h: GDI+ declarations use its COM types.
#include <gdiplus.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/TestEnv.h"

namespace {

using HostRun = ProgramRun;

HostRun RunHost(const std::string& arguments, const ScratchDir& dir) {
  return RunProgram("orvendale-host.exe", arguments, dir.Path());
}

std::string Quote(const std::string& path) {
  return "\"" + path + "\"";
}

// Straight (not premultiplied) 0xAARRGGBB pixels of a picture file; empty when it does not load.
std::vector<uint32_t> LoadPixels(const std::string& path, int* width, int* height) {
  using namespace Gdiplus;
  using namespace Gdiplus::DllExports;
  std::vector<uint32_t> pixels;
  GdiplusStartupInput input;
  ULONG_PTR token = 0;
  if (GdiplusStartup(&token, &input, nullptr) != Ok) return pixels;
  std::wstring wide = Wide(path);
  GpBitmap* bitmap = nullptr;
  if (GdipCreateBitmapFromFile(wide.c_str(), &bitmap) == Ok && bitmap) {
    UINT w = 0, h = 0;
    GdipGetImageWidth(bitmap, &w);
    GdipGetImageHeight(bitmap, &h);
    pixels.resize(static_cast<size_t>(w) * h);
    GpRect rect(0, 0, static_cast<INT>(w), static_cast<INT>(h));
    BitmapData data{};
    data.Width = w;
    data.Height = h;
    data.Stride = static_cast<INT>(w * 4);
    data.PixelFormat = PixelFormat32bppARGB;
    data.Scan0 = pixels.data();
    if (GdipBitmapLockBits(bitmap, &rect, ImageLockModeRead | ImageLockModeUserInputBuf,
                           PixelFormat32bppARGB, &data) == Ok) {
      GdipBitmapUnlockBits(bitmap, &data);
      *width = static_cast<int>(w);
      *height = static_cast<int>(h);
    } else {
      pixels.clear();
    }
    GdipDisposeImage(bitmap);
  }
  GdiplusShutdown(token);
  return pixels;
}

int CALLBACK CountFace(const LOGFONTA*, const TEXTMETRICA*, DWORD, LPARAM count) {
  ++*reinterpret_cast<int*>(count);
  return 1;
}

bool FaceInstalled(const char* face) {
  LOGFONTA wanted{};
  wanted.lfCharSet = DEFAULT_CHARSET;
  std::strncpy(wanted.lfFaceName, face, LF_FACESIZE - 1);
  int count = 0;
  HDC screen = GetDC(nullptr);
  EnumFontFamiliesExA(screen, &wanted, CountFace, reinterpret_cast<LPARAM>(&count), 0);
  ReleaseDC(nullptr, screen);
  return count > 0;
}

// The full name of the font file GDI draws with when asked for `face`: the face name alone would
// repeat the request when the face is mapped to another one.
std::string FontDrawnFor(const char* face) {
  std::string name = "none";
  HDC screen = GetDC(nullptr);
  HFONT font = CreateFontA(-15, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, OUT_CHARACTER_PRECIS, 0,
                           0, 0, face);
  HGDIOBJ old = SelectObject(screen, font);
  std::vector<char> buffer(GetOutlineTextMetricsA(screen, 0, nullptr));
  auto* metrics = reinterpret_cast<OUTLINETEXTMETRICA*>(buffer.data());
  if (!buffer.empty() && GetOutlineTextMetricsA(screen, static_cast<UINT>(buffer.size()), metrics))
    name = buffer.data() + reinterpret_cast<uintptr_t>(metrics->otmpFullName);
  SelectObject(screen, old);
  DeleteObject(font);
  ReleaseDC(nullptr, screen);
  return name;
}

// A plug-in folder as an installation has it: the plug-in, the default skin, a reminder file.
void MakePluginFolder(const ScratchDir& dir) {
  std::string inputs = ProgramFolder() + "host-picture\\";
  ASSERT_TRUE(
      CopyFileA((ProgramFolder() + "Orvendale.plg").c_str(), dir.File("Orvendale.plg").c_str(), 0));
  for (const char* file : {"main.png", "curdate.png", "event.png", "events.txt"})
    ASSERT_TRUE(CopyFileA((inputs + file).c_str(), dir.File(file).c_str(), FALSE)) << file;
}

void ExpectLikeTheReference(const std::string& picture);

// The calendar of 11 December 2026 with reminders on the 3rd, the 11th (shown at the bottom, as
// much as fits the band, then "…") and the 24th, on the default skin and settings. Fonts are
// smoothed differently from one machine to the next, so pixels may differ a little, but the picture
// may not change: a number moved by a few pixels, a missing marker or reminder, or another colour
// fails.
TEST(HostPictureTest, CalendarOfAFixedDayMatchesTheReference) {
  // The default settings draw with "Comic Sans MS". The reference was drawn with Comic Neue
  // standing in for it; on any other face every number moves, and a pixel count would not say why.
  ASSERT_TRUE(FaceInstalled("Comic Neue"))
      << "the font Comic Neue is missing: install the Debian package fonts-comic-neue "
         "(scripts/bootstrap does)";
  ASSERT_NE(FontDrawnFor("Comic Sans MS").find("ComicNeue"), std::string::npos)
      << "\"Comic Sans MS\" draws with " << FontDrawnFor("Comic Sans MS")
      << ", not with Comic Neue (fonts-comic-neue): the Wine prefix lacks the replacement that "
         "scripts/wine-env.sh sets";
  ScratchDir dir;
  MakePluginFolder(dir);
  std::string picture = dir.File("face.png");
  HostRun run =
      RunHost(Quote(dir.File("Orvendale.plg")) + " --settings " + Quote(dir.File("settings.ini")) +
                  " --today 2026-12-11 --screenshot " + Quote(picture),
              dir);
  ASSERT_EQ(run.ExitCode, 0u) << run.Output;
  EXPECT_NE(run.Output.find("screenshot: " + picture), std::string::npos) << run.Output;
  ExpectLikeTheReference(picture);
}

// The zip's layout unpacked under a folder named in Greek: the host finds the plug-in beside it,
// the plug-in its skins and reminders, and the picture is the reference's. Every path is said with
// its own letters.
TEST(HostPictureTest, TheCalendarRunsFromAFolderNamedInGreek) {
  ASSERT_TRUE(FaceInstalled("Comic Neue")) << "see CalendarOfAFixedDayMatchesTheReference";
  ScratchDir dir(
      "-\xCE\x97\xCE\xBC\xCE\xB5\xCF\x81\xCE\xBF\xCE\xBB\xCF\x8C\xCE\xB3\xCE\xB9\xCE\xBF");
  ASSERT_TRUE(CreateDirectoryW(Wide(dir.File("host")).c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW(Wide(dir.File("Orvendale")).c_str(), nullptr));
  for (const char* file : {"orvendale-host.exe", "BexilEx.dll", "tremby.dll"})
    ASSERT_TRUE(CopyWholeFile(ProgramFolder() + file, dir.File("host\\") + file)) << file;
  ASSERT_TRUE(
      CopyWholeFile(ProgramFolder() + "Orvendale.plg", dir.File("Orvendale\\Orvendale.plg")));
  for (const char* file : {"main.png", "curdate.png", "event.png", "events.txt"}) {
    ASSERT_TRUE(
        CopyWholeFile(ProgramFolder() + "host-picture\\" + file, dir.File("Orvendale\\") + file))
        << file;
  }
  const std::string picture = dir.File("face.png");
  HostRun run = RunProgramAt(dir.File("host\\orvendale-host.exe"),
                             "--settings " + Quote(dir.File("settings.ini")) +
                                 " --today 2026-12-11 --screenshot " + Quote(picture),
                             dir.Path());
  ASSERT_EQ(run.ExitCode, 0u) << run.Output;
  EXPECT_NE(run.Output.find("plug-in: " + dir.File("host\\..\\Orvendale\\Orvendale.plg")),
            std::string::npos)
      << run.Output;
  EXPECT_NE(run.Output.find("screenshot: " + picture), std::string::npos) << run.Output;
  EXPECT_EQ(run.Output.find("message box"), std::string::npos) << run.Output;
  ExpectLikeTheReference(picture);
}

// The picture is the reference's, but for the smoothing of fonts (see above).
void ExpectLikeTheReference(const std::string& picture) {
  int width = 0, height = 0, refWidth = 0, refHeight = 0;
  std::vector<uint32_t> actual = LoadPixels(picture, &width, &height);
  std::vector<uint32_t> reference =
      LoadPixels(ProgramFolder() + "host-picture\\reference.png", &refWidth, &refHeight);
  ASSERT_FALSE(actual.empty());
  ASSERT_FALSE(reference.empty());
  // Kept for a look, or as the new reference after an intended change.
  CopyWholeFile(picture, ProgramFolder() + "host-picture\\actual.png");
  ASSERT_EQ(width, refWidth);
  ASSERT_EQ(height, refHeight);

  size_t close = 0;
  double total = 0;
  for (size_t i = 0; i < actual.size(); ++i) {
    int worst = 0;
    for (int shift = 0; shift < 32; shift += 8) {
      int d = std::abs(static_cast<int>((actual[i] >> shift) & 255) -
                       static_cast<int>((reference[i] >> shift) & 255));
      worst = d > worst ? d : worst;
      total += d;
    }
    if (worst <= 48) ++close;
  }
  double closeShare = static_cast<double>(close) / static_cast<double>(actual.size());
  double meanDifference = total / (4.0 * static_cast<double>(actual.size()));
  EXPECT_GE(closeShare, 0.97) << "see host-picture\\actual.png beside the test program";
  EXPECT_LE(meanDifference, 3.0) << "see host-picture\\actual.png beside the test program";
}

// The notification area shows the program's own icon (drawn by make-icon.py at build time), not the
// blank default: resource 1, in the sizes a notification area asks for, with a transparent outline
// and a picture in several colours.
TEST(HostProgramTest, HasACalendarIconOfItsOwn) {
  HMODULE program = LoadLibraryExA((ProgramFolder() + "orvendale-host.exe").c_str(), nullptr,
                                   LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(program, nullptr);
  for (int size : {16, 32}) {
    SCOPED_TRACE(size);
    HICON icon =
        static_cast<HICON>(LoadImageA(program, MAKEINTRESOURCEA(1), IMAGE_ICON, size, size, 0));
    ASSERT_NE(icon, nullptr);
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    BITMAPINFO format{};
    format.bmiHeader = {sizeof format.bmiHeader, size, -size, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    std::vector<uint32_t> pixels(static_cast<size_t>(size) * size);
    HDC screen = GetDC(nullptr);
    EXPECT_EQ(GetDIBits(screen, info.hbmColor, 0, size, pixels.data(), &format, DIB_RGB_COLORS),
              size);
    ReleaseDC(nullptr, screen);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    DestroyIcon(icon);
    size_t clear = 0, solid = 0;
    std::set<uint32_t> colours;
    for (uint32_t pixel : pixels) {
      if ((pixel >> 24) == 0) ++clear;
      if ((pixel >> 24) == 0xFF) ++solid, colours.insert(pixel);
    }
    EXPECT_GT(clear, 0u);
    EXPECT_GT(solid, pixels.size() / 2);
    EXPECT_GE(colours.size(), 4u) << "frame, paper, band, days";
  }
  FreeLibrary(program);
}

// --help tells a newcomer every option and ends at once, with success, without loading anything.
TEST(HostProgramTest, HelpListsEveryOption) {
  ScratchDir dir;
  HostRun run = RunHost("--help", dir);
  EXPECT_EQ(run.ExitCode, 0u) << run.Output;
  for (const char* option : {"PLUGIN", "--settings FILE", "--seconds N", "--screenshot FILE.png",
                             "--today", "--timing", "--trace FILE", "--help"}) {
    EXPECT_NE(run.Output.find(std::string("\n  ") + option), std::string::npos)
        << option << " is not explained:\n"
        << run.Output;
  }
  EXPECT_EQ(run.Output.find("plug-in:"), std::string::npos) << "nothing was loaded";
}

// A run that nobody watches (--screenshot, --seconds) never waits for a person: the plug-in's
// "Please load skin!" box is closed by the host, which says so, and the run ends as it otherwise
// would. A box left open would keep the host running until the test gives up on it. The picture
// shows the notice in the skin's place.
TEST(HostProgramTest, UnwatchedRunClosesThePluginsMessageBox) {
  ScratchDir dir;
  MakePluginFolder(dir);
  ASSERT_TRUE(DeleteFileA(dir.File("main.png").c_str()));  // the default settings' skin
  const std::string plugin =
      Quote(dir.File("Orvendale.plg")) + " --settings " + Quote(dir.File("settings.ini"));
  const std::string picture = dir.File("notice.png");
  const std::string cases[] = {plugin + " --screenshot " + Quote(picture), plugin + " --seconds 2"};
  for (const std::string& arguments : cases) {
    SCOPED_TRACE(arguments);
    HostRun run = RunHost(arguments, dir);
    EXPECT_EQ(run.ExitCode, 0u) << run.Output;
    EXPECT_NE(run.Output.find("message box (Error: Please load skin!)"), std::string::npos)
        << run.Output;
    EXPECT_NE(run.Output.find("closed it with OK"), std::string::npos) << run.Output;
  }

  int width = 0, height = 0;
  std::vector<uint32_t> notice = LoadPixels(picture, &width, &height);
  ASSERT_FALSE(notice.empty());
  // The notice's dark red frame, nearly opaque, at both ends of a diagonal.
  for (uint32_t corner : {notice.front(), notice.back()}) {
    SCOPED_TRACE(::testing::Message() << std::hex << corner);
    EXPECT_GE(corner >> 24, 200u);
    EXPECT_GE((corner >> 16) & 255, 100u);
    EXPECT_LE((corner >> 8) & 255, 32u);
    EXPECT_LE(corner & 255, 32u);
  }
}

TEST(HostProgramTest, RefusesClearlyWithoutCrashing) {
  ScratchDir dir;
  MakePluginFolder(dir);
  CreateDirectoryA(dir.File("a-folder").c_str(), nullptr);
  std::string settings = " --settings " + Quote(dir.File("settings.ini"));
  struct Case {
    std::string arguments;
    DWORD exitCode;
    const char* says;
  } cases[] = {
      {Quote(dir.File("missing.plg")) + settings, 4, "cannot load the plug-in"},
      {Quote(dir.File("main.png")) + settings, 4, "cannot load the plug-in"},
      {Quote(ProgramFolder() + "tremby.dll") + settings, 4, "is not a plug-in"},
      {Quote(dir.File("Orvendale.plg")) + " --settings " + Quote(dir.File("a-folder")), 3,
       "cannot read the settings file"},
      {Quote(dir.File("Orvendale.plg")) + " --settings " + Quote(dir.File("no\\such\\x.ini")), 3,
       "cannot create the settings file"},
      {Quote(dir.File("Orvendale.plg")) + settings + " --today 2026-02-30", 2, "--today"},
      {Quote(dir.File("Orvendale.plg")) + settings + " --colour red", 2, "unknown"},
      // An option's value is missing when the next word is another option.
      {Quote(dir.File("Orvendale.plg")) + settings + " --screenshot --today 2026-12-11", 2,
       "incomplete option --screenshot"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    HostRun run = RunHost(c.arguments, dir);
    EXPECT_EQ(run.ExitCode, c.exitCode) << run.Output;
    EXPECT_NE(run.Output.find("orvendale-host: "), std::string::npos) << run.Output;
    EXPECT_NE(run.Output.find(c.says), std::string::npos) << run.Output;
  }
}

// A second host on the same settings would put a second calendar exactly on the first: it says so
// and ends, whichever way the file's path is spelled. A host on other settings but the same plug-in
// folder runs, and its calendar says that another one already shows those reminders.
TEST(HostProgramTest, ASecondHostOnTheSameCalendarIsNoSurprise) {
  ScratchDir dir;
  MakePluginFolder(dir);
  const std::string plugin = Quote(dir.File("Orvendale.plg"));
  HostRun first;
  std::thread running([&] {
    first = RunHost(plugin + " --settings " + Quote(dir.File("settings.ini")) + " --seconds 6", dir);
  });
  // Up once its calendar has written the first start's settings.
  for (int i = 0; i < 100 && ReadWholeFile(dir.File("settings.ini")).find("Font=") == std::string::npos; ++i)
    Sleep(50);

  struct Case {
    std::string settings;
    DWORD exitCode;
    const char* says;
  } cases[] = {
      {dir.File("settings.ini"), 7, "another orvendale-host is already running on the settings file"},
      {dir.File("SETTINGS.INI"), 7, "another orvendale-host is already running on the settings file"},
      {dir.File("other.ini"), 0, "message box (Error: Another calendar is already running on the "
                                 "reminders in "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    HostRun run = RunHost(plugin + " --settings " + Quote(c.settings) + " --seconds 1", dir);
    EXPECT_EQ(run.ExitCode, c.exitCode) << run.Output;
    EXPECT_NE(run.Output.find(c.says), std::string::npos) << run.Output;
  }
  running.join();
  EXPECT_EQ(first.ExitCode, 0u) << first.Output;
  EXPECT_EQ(first.Output.find("Another calendar"), std::string::npos)
      << "the first calendar was alone when it started:\n"
      << first.Output;
  // Once the first has gone, the next host on its settings runs without a word.
  HostRun again = RunHost(plugin + " --settings " + Quote(dir.File("settings.ini")) + " --seconds 1", dir);
  EXPECT_EQ(again.ExitCode, 0u) << again.Output;
  EXPECT_EQ(again.Output.find("message box"), std::string::npos) << again.Output;
}

}  // namespace
