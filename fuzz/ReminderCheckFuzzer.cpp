// For any bytes: the check never fails and names only lines the file has; mending is refused
// exactly for the files the calendar will not rewrite; a mended file checks free of everything
// mendable, a second mend changes nothing, no line is added, and the bytes from an end-of-file mark
// on are kept.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/ReminderCheck.h"

static void Check(bool ok) {
  if (!ok) std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ReminderLines lines;
  lines.Assign(std::string_view(reinterpret_cast<const char*>(data), size));
  const CheckReport report = CheckReminders(lines);
  for (const CheckFinding& finding : report.Findings) Check(finding.Line <= report.Lines);

  const MendResult mended = MendReminders(lines);
  Check(mended.Refused == (lines.Utf16() || lines.HasLoneCR()));
  if (mended.Refused || mended.Changes.empty()) {
    Check(mended.Bytes.empty());
    return 0;
  }
  ReminderLines after;
  after.Assign(mended.Bytes);
  Check(after.size() <= lines.size());
  const std::string& bytes = lines.Bytes();
  const std::string tail = bytes.substr(lines.EndOfLines());
  Check(after.Bytes().compare(after.EndOfLines(), std::string::npos, tail) == 0);
  for (const CheckFinding& finding : CheckReminders(after).Findings) Check(!finding.Mendable);
  Check(MendReminders(after).Changes.empty());
  return 0;
}
