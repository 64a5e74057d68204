// What a calendar server sends, taken as it comes: a multistatus answer never crashes the reader,
// and a calendar object that comes in as a line, edited to say that same line, still says it (an
// edit keeps an event a line's).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/CalDav.h"
#include "core/SyncEvents.h"

namespace {

bool Utc(const ICalDateTime& utc, ICalDateTime* local) {
  *local = utc;
  local->Utc = false;
  return true;
}
bool NoZones(const std::string&, const ICalDateTime&, ICalDateTime*) {
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  DavMultistatus answer;
  ReadMultistatus(input, &answer);

  ImportedReminder line;
  std::string uid;
  if (!LineOfEvent(input, Utc, NoZones, &line, &uid)) return 0;
  ExportedReminder reminder;
  reminder.Key = line.Key;
  if (!ParseDateKey(line.Key, &reminder.Parts)) std::abort();
  reminder.Text = line.Text;
  const std::string edited = EditedEventObject(input, reminder);
  ImportedReminder again;
  std::string uidAgain;
  if (!LineOfEvent(edited, Utc, NoZones, &again, &uidAgain)) std::abort();
  if (again.Key != line.Key || again.Text != line.Text || uidAgain != uid) std::abort();
  return 0;
}
