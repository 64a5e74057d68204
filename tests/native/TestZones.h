// A person's zone for the tests of the expansion and of import: a fixed offset from UTC, or the
// rules of a VTIMEZONE read as a calendar file would carry them.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ICalFormat.h"
#include "core/TimeZone.h"

inline ZoneOffsetAt FixedZone(int seconds) {
  return [seconds](long long, int* offset) {
    *offset = seconds;
    return true;
  };
}

// `vtimezone` is one VTIMEZONE component whose TZID is `id`.
inline ZoneOffsetAt ZoneOfRules(const std::string& vtimezone, const std::string& id) {
  std::vector<ICalComponent> components;
  ICalError error;
  EXPECT_TRUE(ParseICalendar("BEGIN:VCALENDAR\r\n" + vtimezone + "END:VCALENDAR\r\n", &components,
                             &error));
  ZoneRules rules;
  std::string why;
  EXPECT_EQ(ReadZoneRules(components, id, &rules, &why), ZoneReading::Read) << why;
  return [rules](long long utc, int* offset) { return ZoneRulesOffsetAt(rules, utc, offset); };
}
