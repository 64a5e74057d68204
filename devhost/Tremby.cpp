// tremby.dll of the reference host: the settings store (an INI file per settings handle), pictures
// through GDI+, strcopy, and the call trace that both host libraries append to.
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <cstdio>
#include <string>
#include <utility>

#include "DevHostControl.h"
#include "IniFile.h"
#include "Picture.h"
#include "StoredText.h"
#include "TraceFormat.h"
#include "base/Owned.h"
#include "host/drawpng.h"
#include "WidePath.h"

using namespace devhost;

namespace {

// ---- the trace ----

CRITICAL_SECTION TraceLock;
std::string TraceText;
bool TracingOn = true;
// Where the trace goes instead of memory, for a host that runs for long (DevTraceToFile).
FILE* TraceFile = nullptr;
// Device contexts that BexilEx handed out for its layers, so that a picture drawn on one is traced
// by the layer's name rather than by a handle value that changes from run to run.
std::map<HDC, int> NamedDCs;
// The pictures loaded and not yet released, each owned here until its release, and where each came
// from: the plug-in clears the record's path after loading, and the trace of a later draw or
// release should still say which picture it was.
struct HeldPicture {
  std::string Source;
  PixelImage Image;
};
std::map<HBITMAP, HeldPicture> HeldPictures;

// The picture a record names. One this library holds is known without asking GDI for its size and
// pixels (markers are drawn every second, dozens at a time); any other record is checked in full.
PixelView PictureOfRecord(const PictureRecord* record) {
  HBITMAP bitmap = nullptr;
  int width = 0, height = 0;
  if (RecordedPicture(record, &bitmap, &width, &height)) {
    auto held = HeldPictures.find(bitmap);
    // A handle the plug-in freed behind the host's back is no longer a bitmap.
    if (held != HeldPictures.end() && held->second.Image.Width() == width &&
        held->second.Image.Height() == height && GetObjectType(bitmap) == OBJ_BITMAP)
      return held->second.Image.View();
  }
  return PictureOf(record);
}

// Releases the picture a record names, when this library holds it; false when it holds none.
bool ReleaseHeld(const PictureRecord* record) {
  const PixelView named = PictureOf(record);
  return named.Bitmap != nullptr && HeldPictures.erase(named.Bitmap) > 0;
}

// Callers test TracingOn before formatting a line: a host that runs for hours with tracing off
// should not format lines nobody reads.
void Trace(const std::string& line) {
  if (!TracingOn) return;
  EnterCriticalSection(&TraceLock);
  if (TraceFile != nullptr) {
    std::fputs(line.c_str(), TraceFile);
    std::fputc('\n', TraceFile);
    std::fflush(TraceFile);  // read by another program while the host runs
  } else {
    TraceText += line;
    TraceText += '\n';
  }
  LeaveCriticalSection(&TraceLock);
}

std::string DescribeDC(HDC dc) {
  if (!dc) return "0";
  auto it = NamedDCs.find(dc);
  return it == NamedDCs.end() ? "dc" : "layerdc(" + std::to_string(it->second) + ")";
}

// The record's path while it is set, else the file the held picture came from, else "empty".
std::string DescribePicture(const PictureRecord* record) {
  if (!record) return "0";
  if (record->FilePath) return QuoteText(record->FilePath);
  const PixelView image = PictureOf(record);
  if (image.Bitmap) {
    auto it = HeldPictures.find(image.Bitmap);
    if (it != HeldPictures.end()) return QuoteText(it->second.Source.c_str());
    return "picture";
  }
  return "empty";
}

// ---- the settings store ----

std::map<int, std::string> StoreFiles;

// One open-to-close sequence. The cursor names its slot and serial; the file is read at the open
// call and written at CloseCFGw, so the plug-in sees one consistent store per sequence.
struct Session {
  bool Used = false;
  bool Writing = false;
  bool Dirty = false;
  int Handle = 0;
  uint32_t Serial = 0;
  std::string Section;
  IniText Ini;
};

const uint32_t CursorMark = 0x4356524F;  // "ORVC"
const int SessionCount = 16;
Session Sessions[SessionCount];
uint32_t NextSerial = 1;

bool ReadWholeFile(const std::string& path, std::string* text) {
  FileHandle file(CreateFileW(devhost::WidePath(path).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.Valid()) return false;
  text->clear();
  char buf[4096];
  DWORD got = 0;
  while (ReadFile(file.Get(), buf, sizeof buf, &got, nullptr) && got > 0) text->append(buf, got);
  return true;
}

// Writes beside the file and renames over it, so that a failed write leaves the old store whole.
bool WriteWholeFile(const std::string& path, const std::string& text) {
  std::string temp = path + ".new";
  FileHandle file(CreateFileW(devhost::WidePath(temp).c_str(), GENERIC_WRITE, 0, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.Valid()) return false;
  DWORD written = 0;
  bool ok =
      WriteFile(file.Get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
      written == text.size() && FlushFileBuffers(file.Get());
  ok = file.Close() && ok;
  if (ok)
    ok = MoveFileExW(devhost::WidePath(temp).c_str(), devhost::WidePath(path).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
  if (!ok) DeleteFileW(devhost::WidePath(temp).c_str());
  return ok;
}

int OpenSession(int handle, bool writing, ConfigCursor* cursor) {
  if (!cursor) return 0;
  std::memset(cursor, 0, sizeof *cursor);
  auto file = StoreFiles.find(handle);
  if (file == StoreFiles.end()) return 0;
  // A sequence that was never closed must not block the store for good: the oldest slot is reused
  // and its stale cursor stops matching.
  int slot = 0;
  for (int i = 0; i < SessionCount; ++i) {
    if (!Sessions[i].Used) {
      slot = i;
      break;
    }
    if (Sessions[i].Serial < Sessions[slot].Serial) slot = i;
  }
  Session& s = Sessions[slot];
  s = Session{};
  s.Used = true;
  s.Writing = writing;
  s.Handle = handle;
  s.Serial = NextSerial++;
  std::string text;
  if (ReadWholeFile(file->second, &text)) s.Ini.Parse(text);
  cursor->Words[0] = CursorMark;
  cursor->Words[1] = static_cast<uint32_t>(slot);
  cursor->Words[2] = s.Serial;
  return 1;
}

Session* SessionOf(const ConfigCursor* cursor) {
  if (!cursor || cursor->Words[0] != CursorMark || cursor->Words[1] >= SessionCount) return nullptr;
  Session& s = Sessions[cursor->Words[1]];
  return s.Used && s.Serial == cursor->Words[2] ? &s : nullptr;
}

bool Lookup(const char* key, const ConfigCursor* cursor, std::string* value) {
  Session* s = SessionOf(cursor);
  return s && key && s->Ini.Find(s->Section, key, value);
}

int ParseBool(const std::string& text) {
  static const char* const on[] = {"true", "yes", "on"};
  for (const char* word : on)
    if (EqualNoCase(text, word)) return 1;
  return ParseDecimal(text) != 0 ? 1 : 0;
}

// The stored font into the plug-in's record; the face name is cut to fit with its zero.
void ParseFont(const std::string& text, FontSpec* font) {
  const FontChoice stored = FontFromText(text);
  std::strncpy(font->FaceName, stored.Face.c_str(), sizeof font->FaceName - 1);
  font->FaceName[sizeof font->FaceName - 1] = 0;
  font->Size = stored.Points;
  if (stored.Bold) font->Style |= FontBold;
  if (stored.Italic) font->Style |= FontItalic;
  if (stored.Underline) font->Style |= FontUnderline;
  font->Charset = stored.Charset;
}

}  // namespace

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) InitializeCriticalSection(&TraceLock);
  if (reason == DLL_PROCESS_DETACH) DeleteCriticalSection(&TraceLock);
  return TRUE;
}

extern "C" {

// ---- trace and store control ----

void __stdcall DevTraceAppend(const char* line) {
  Trace(line ? line : "");
}

const char* __stdcall DevTraceText(void) {
  return TraceText.c_str();
}

void __stdcall DevTraceClear(void) {
  EnterCriticalSection(&TraceLock);
  TraceText.clear();
  LeaveCriticalSection(&TraceLock);
}

void __stdcall DevSetTracing(int on) {
  TracingOn = on != 0;
}

int __stdcall DevTraceToFile(const char* path) {
  EnterCriticalSection(&TraceLock);
  if (TraceFile != nullptr) std::fclose(TraceFile);
  TraceFile = path != nullptr ? _wfopen(devhost::WidePath(path).c_str(), L"w") : nullptr;
  TracingOn = TraceFile != nullptr;
  LeaveCriticalSection(&TraceLock);
  return TraceFile != nullptr;
}

void __stdcall DevTraceNameDC(HDC dc, int layer) {
  if (!dc) return;
  if (layer > 0)
    NamedDCs[dc] = layer;
  else
    NamedDCs.erase(dc);
}

int __stdcall DevLivePictures(void) {
  return static_cast<int>(HeldPictures.size());
}

void __stdcall DevSetStoreFile(int settingsHandle, const char* iniPath) {
  if (iniPath && *iniPath)
    StoreFiles[settingsHandle] = iniPath;
  else
    StoreFiles.erase(settingsHandle);
}

// ---- settings services ----

int __stdcall OpenCFGr(int settingsHandle, ConfigCursor* cursor) {
  if (TracingOn) Trace(Call("OpenCFGr", Num(settingsHandle)));
  return OpenSession(settingsHandle, false, cursor);
}

int __stdcall OpenCFGw(int settingsHandle, ConfigCursor* cursor) {
  if (TracingOn) Trace(Call("OpenCFGw", Num(settingsHandle)));
  return OpenSession(settingsHandle, true, cursor);
}

int __stdcall FindSection(const char* section, int forWriting, ConfigCursor* cursor) {
  if (TracingOn) Trace(Call("FindSection", Args({QuoteText(section), Num(forWriting)})));
  Session* s = SessionOf(cursor);
  if (!s || !section) return 0;
  s->Section = section;
  return 1;
}

int __stdcall Scan(const char* key, ConfigCursor* cursor) {
  std::string value;
  int found = Lookup(key, cursor, &value) ? 1 : 0;
  if (TracingOn) Trace(Call("Scan", QuoteText(key), Num(found)));
  return found;
}

// The integer argument of the three readers means nothing to this host; it is traced only.
int __stdcall GetCFGInt(const char* key, int arg, ConfigCursor* cursor) {
  std::string text;
  int value = Lookup(key, cursor, &text) ? ParseDecimal(text) : 0;
  if (TracingOn) Trace(Call("GetCFGInt", Args({QuoteText(key), Num(arg)}), Num(value)));
  return value;
}

int __stdcall GetCFGHex(const char* key, int arg, ConfigCursor* cursor) {
  std::string text;
  uint32_t value = Lookup(key, cursor, &text) ? ParseHex(text) : 0;
  if (TracingOn) Trace(Call("GetCFGHex", Args({QuoteText(key), Num(arg)}), Hex(value)));
  return static_cast<int>(value);
}

int __stdcall GetCFGBool(const char* key, int arg, ConfigCursor* cursor) {
  std::string text;
  int value = Lookup(key, cursor, &text) ? ParseBool(text) : 0;
  if (TracingOn) Trace(Call("GetCFGBool", Args({QuoteText(key), Num(arg)}), Num(value)));
  return value;
}

int __stdcall GetCFGFont(const char* key, FontSpec* font, ConfigCursor* cursor) {
  std::string text;
  bool found = Lookup(key, cursor, &text);
  if (font) {
    std::memset(font, 0, sizeof *font);
    if (found) ParseFont(text, font);
  }
  std::string shown = font ? "{" +
                                 Args({QuoteText(font->FaceName), Num(font->Size), Hex(font->Style),
                                       Num(font->Charset)}) +
                                 "}"
                           : "0";
  if (TracingOn) Trace(Call("GetCFGFont", QuoteText(key), shown));
  return found ? 1 : 0;
}

int __stdcall GetCFGString(const char* key, const char* defaultText, char* buffer, int limit,
                           ConfigCursor* cursor) {
  std::string text;
  bool found = Lookup(key, cursor, &text);
  if (!found) text = defaultText ? defaultText : "";
  if (limit < 0) limit = 0;
  if (text.size() > static_cast<size_t>(limit)) text.resize(static_cast<size_t>(limit));
  if (buffer) std::memcpy(buffer, text.c_str(), text.size() + 1);
  if (TracingOn)
    Trace(Call("GetCFGString", Args({QuoteText(key), QuoteText(defaultText), Num(limit)}),
               buffer ? QuoteText(text.c_str()) : "0"));
  return found ? 1 : 0;
}

// Writes need a sequence opened with OpenCFGw; on a reading sequence they are ignored.
int __stdcall SetCFGInt(const char* key, int value, ConfigCursor* cursor) {
  if (TracingOn) Trace(Call("SetCFGInt", Args({QuoteText(key), Num(value)})));
  Session* s = SessionOf(cursor);
  if (!s || !s->Writing || !key) return 0;
  s->Ini.Set(s->Section, key, std::to_string(value));
  s->Dirty = true;
  return 1;
}

int __stdcall SetCFGString(const char* key, const char* value, ConfigCursor* cursor) {
  if (TracingOn) Trace(Call("SetCFGString", Args({QuoteText(key), QuoteText(value)})));
  Session* s = SessionOf(cursor);
  if (!s || !s->Writing || !key) return 0;
  s->Ini.Set(s->Section, key, value ? value : "");
  s->Dirty = true;
  return 1;
}

int __stdcall CloseCFGr(ConfigCursor* cursor) {
  if (TracingOn) Trace(Call("CloseCFGr", ""));
  Session* s = SessionOf(cursor);
  if (!s) return 0;
  *s = Session{};
  cursor->Words[0] = 0;
  return 1;
}

// The file named for the handle the sequence was opened with gets the writes; the handle argument
// is only traced.
int __stdcall CloseCFGw(int settingsHandle, int zero, ConfigCursor* cursor) {
  if (TracingOn) Trace(Call("CloseCFGw", Args({Num(settingsHandle), Num(zero)})));
  Session* s = SessionOf(cursor);
  if (!s) return 0;
  int ok = 1;
  if (s->Writing && s->Dirty) {
    auto file = StoreFiles.find(s->Handle);
    ok = file != StoreFiles.end() && WriteWholeFile(file->second, s->Ini.Text()) ? 1 : 0;
  }
  *s = Session{};
  cursor->Words[0] = 0;
  return ok;
}

// low wins when the bounds cross; the last argument has no meaning here. Returns the checked value.
int __stdcall CheckInt(int* value, int low, int high, int zero) {
  std::string before = value ? Num(*value) : "0";
  if (value) {
    if (*value > high) *value = high;
    if (*value < low) *value = low;
  }
  int result = value ? *value : 0;
  if (TracingOn)
    Trace(Call("CheckInt", Args({before, Num(low), Num(high), Num(zero)}), Num(result)));
  return result;
}

// ---- pictures ----

// A failed load leaves the record without a picture; a picture it already held is released first,
// so reloading into the same record cannot leak.
int __stdcall LoadImageEx(PictureRecord* picture) {
  int ok = 0;
  if (picture) {
    ReleaseHeld(picture);
    ClearPicture(picture);
    PixelImage image = LoadPixelImage(picture->FilePath);
    if (image) {
      StorePicture(picture, image.View());
      const HBITMAP bitmap = image.Bitmap();
      HeldPictures[bitmap] = HeldPicture{picture->FilePath, std::move(image)};
      ok = 1;
    }
  }
  if (TracingOn) Trace(Call("LoadImageEx", DescribePicture(picture), Num(ok)));
  return ok;
}

int __stdcall DrawPicture(int zero, HDC dc, int x, int y, PictureRecord* picture) {
  if (TracingOn)
    Trace(Call("DrawPicture",
               Args({Num(zero), DescribeDC(dc), Num(x), Num(y), DescribePicture(picture)})));
  const PixelView image = PictureOfRecord(picture);
  if (!image.Bitmap) return 0;
  DrawPixelImage(image, dc, x, y);
  return 1;
}

int __stdcall FreePicture(PictureRecord* picture) {
  std::string shown = TracingOn ? DescribePicture(picture) : std::string();
  const int released = ReleaseHeld(picture) ? 1 : 0;
  if (picture) ClearPicture(picture);
  if (TracingOn) Trace(Call("FreePicture", shown, Num(released)));
  return released;
}

int __stdcall strcopy(char* destination, const char* source) {
  if (TracingOn) Trace(Call("strcopy", QuoteText(source)));
  if (!destination || !source) return 0;
  std::strcpy(destination, source);
  return 1;
}

}  // extern "C"
