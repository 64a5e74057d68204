#include "core/TimeZone.h"

namespace {

constexpr long long DaySeconds = 86400;

char Upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool SameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Upper(a[i]) != Upper(b[i])) return false;
  }
  return true;
}

// A whole number of at most nine digits, with an optional sign.
bool ParseNumber(std::string_view text, int* number) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == text.size() || text.size() - i > 9) return false;
  int n = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    n = n * 10 + (text[i] - '0');
  }
  *number = negative ? -n : n;
  return true;
}

// A UTC-OFFSET value: +HHMM or -HHMM, seconds optional.
bool ParseOffset(std::string_view text, int* seconds) {
  const std::string value = UpperAscii(TrimBlanks(text));
  if ((value.size() != 5 && value.size() != 7) || (value[0] != '+' && value[0] != '-'))
    return false;
  int fields[3] = {0, 0, 0};
  for (size_t k = 0; k * 2 + 1 < value.size(); ++k) {
    const char high = value[k * 2 + 1], low = value[k * 2 + 2];
    if (high < '0' || high > '9' || low < '0' || low > '9') return false;
    fields[k] = (high - '0') * 10 + (low - '0');
  }
  if (fields[1] > 59 || fields[2] > 59) return false;
  const int total = fields[0] * 3600 + fields[1] * 60 + fields[2];
  *seconds = value[0] == '-' ? -total : total;
  return true;
}

int WeekdayNumber(std::string_view name) {
  static const char* const Names[7] = {"MO", "TU", "WE", "TH", "FR", "SA", "SU"};
  for (int i = 0; i < 7; ++i) {
    if (name == Names[i]) return i + 1;
  }
  return 0;
}

// The yearly rule of an observance; false, with the reason, for any other.
bool ReadObservanceRule(std::string_view rule, ZoneObservance* observance, std::string* why) {
  observance->Repeats = true;
  observance->Month = observance->Start.Month;
  bool yearly = false;
  for (std::string_view part : SplitList(rule, ';')) {
    if (part.empty()) continue;
    const size_t equals = part.find('=');
    const std::string name = UpperAscii(TrimBlanks(part.substr(0, equals)));
    const std::string value = equals == std::string_view::npos
                                  ? std::string()
                                  : UpperAscii(TrimBlanks(part.substr(equals + 1)));
    int number = 0;
    if (name == "FREQ" && value == "YEARLY") {
      yearly = true;
    } else if (name == "WKST" || (name == "INTERVAL" && value == "1")) {
      continue;
    } else if (name == "BYMONTH" && ParseNumber(value, &number) && number >= 1 && number <= 12) {
      observance->Month = number;
    } else if (name == "BYDAY" && value.size() >= 2 &&
               WeekdayNumber(std::string_view(value).substr(value.size() - 2)) > 0) {
      observance->WeekdayOfRule = WeekdayNumber(std::string_view(value).substr(value.size() - 2));
      const std::string ordinal = value.substr(0, value.size() - 2);
      if (!ordinal.empty() &&
          (!ParseNumber(ordinal, &number) || number == 0 || number < -5 || number > 5)) {
        *why = "its rule's BYDAY=" + value + " is not one weekday of the month";
        return false;
      }
      observance->WeekdayOrdinal = ordinal.empty() ? 0 : number;
    } else if (name == "BYMONTHDAY") {
      for (std::string_view day : SplitList(value, ',')) {
        if (!ParseNumber(day, &number) || number == 0 || number < -31 || number > 31) {
          *why = "its rule's BYMONTHDAY=" + value + " cannot be read";
          return false;
        }
        observance->MonthDays.push_back(number);
      }
    } else if (name == "UNTIL" && ParseICalDateTime(value, &observance->Until)) {
      observance->HasUntil = true;
      if (!observance->Until.HasTime) {  // the whole of that day
        observance->Until.Hour = 23, observance->Until.Minute = 59, observance->Until.Second = 59;
      }
    } else if (name == "COUNT" && ParseNumber(value, &number) && number > 0) {
      observance->Count = number;
    } else {
      *why = "its rule says " + name + "=" + value +
             ", where a zone's rule is a fixed day or weekday of one month every year";
      return false;
    }
  }
  const bool weekdayAndDays = observance->WeekdayOrdinal != 0 && !observance->MonthDays.empty();
  const bool everyWeekday = observance->WeekdayOfRule != 0 && observance->WeekdayOrdinal == 0 &&
                            observance->MonthDays.empty();
  const bool severalDays = observance->WeekdayOfRule == 0 && observance->MonthDays.size() > 1;
  if (!yearly || weekdayAndDays || everyWeekday || severalDays) {
    *why = "its rule (" + std::string(rule) + ") is not once a year on a fixed day or weekday";
    return false;
  }
  return true;
}

// The day of month `month` in `year` the observance's rule names; 0 when the month has none.
int RuleDay(const ZoneObservance& observance, int year) {
  const int month = observance.Month;
  const int length = DaysInMonth(month, year);
  auto dayOf = [&](int monthDay) { return monthDay > 0 ? monthDay : length + monthDay + 1; };
  const int weekday = observance.WeekdayOfRule;
  int day = 0;
  if (weekday != 0 && observance.WeekdayOrdinal > 0) {
    const int first = 1 + (weekday - Weekday(1, month, year) + 7) % 7;
    day = first + 7 * (observance.WeekdayOrdinal - 1);
  } else if (weekday != 0 && observance.WeekdayOrdinal < 0) {
    const int last = length - (Weekday(length, month, year) - weekday + 7) % 7;
    day = last + 7 * (observance.WeekdayOrdinal + 1);
  } else if (weekday != 0) {  // a weekday among the listed days: "the Sunday on or after the 8th"
    for (int monthDay : observance.MonthDays) {
      const int candidate = dayOf(monthDay);
      if (candidate >= 1 && candidate <= length && Weekday(candidate, month, year) == weekday) {
        day = candidate;
        break;
      }
    }
  } else {
    day = observance.MonthDays.empty() ? observance.Start.Day : dayOf(observance.MonthDays[0]);
  }
  return day >= 1 && day <= length ? day : 0;
}

// The UTC instant of an onset written as a wall-clock time before it (or in UTC).
long long OnsetUtc(const ZoneObservance& observance, const ICalDateTime& onset) {
  const long long seconds = SecondsOfDateTime(onset);
  return onset.Utc ? seconds : seconds - observance.OffsetFrom;
}

// The latest onset of the observance at or before a UTC instant.
bool LatestOnset(const ZoneObservance& observance, long long utcSeconds, long long* latest) {
  bool found = false;
  auto consider = [&](long long onset) {
    if (onset <= utcSeconds && (!found || onset > *latest)) {
      *latest = onset;
      found = true;
    }
  };
  consider(OnsetUtc(observance, observance.Start));
  for (const ICalDateTime& extra : observance.Extra) consider(OnsetUtc(observance, extra));
  if (!observance.Repeats) return found;

  const long long startSeconds = SecondsOfDateTime(observance.Start);
  int lastYear = DateTimeOfSeconds(utcSeconds + observance.OffsetFrom, false).Year;
  if (observance.Count > 0 && observance.Start.Year + observance.Count - 1 < lastYear)
    lastYear = static_cast<int>(observance.Start.Year + observance.Count - 1);
  if (observance.HasUntil && observance.Until.Year < lastYear) lastYear = observance.Until.Year;
  for (int year = lastYear; year >= observance.Start.Year && year > lastYear - 3; --year) {
    const int day = RuleDay(observance, year);
    if (day == 0) continue;
    ICalDateTime onset = observance.Start;
    onset.Year = year, onset.Month = observance.Month, onset.Day = day;
    const long long local = SecondsOfDateTime(onset);
    const long long utc = OnsetUtc(observance, onset);
    if (local < startSeconds || utc > utcSeconds) continue;
    if (observance.HasUntil) {
      const long long until = SecondsOfDateTime(observance.Until);
      if ((observance.Until.Utc ? utc : local) > until) continue;
    }
    consider(utc);
    break;
  }
  return found;
}

// A DTSTART or RDATE value of an observance: a wall-clock date-time (a date at midnight).
bool ReadOnset(std::string_view value, ICalDateTime* onset) {
  if (!ParseICalDateTime(UpperAscii(TrimBlanks(value)), onset)) return false;
  onset->HasTime = true;
  return true;
}

bool ReadObservance(const ICalComponent& part, ZoneObservance* observance, std::string* why) {
  const ICalProperty* start = part.Property("DTSTART");
  const ICalProperty* from = part.Property("TZOFFSETFROM");
  const ICalProperty* to = part.Property("TZOFFSETTO");
  if (start == nullptr || !ReadOnset(start->Value, &observance->Start)) {
    *why = "its " + part.Name + " part has no start that can be read";
    return false;
  }
  if (to == nullptr || !ParseOffset(to->Value, &observance->OffsetTo)) {
    *why = "its " + part.Name + " part has no TZOFFSETTO that can be read";
    return false;
  }
  // Without TZOFFSETFROM, read the onsets in the offset they bring.
  observance->OffsetFrom = observance->OffsetTo;
  if (from != nullptr && !ParseOffset(from->Value, &observance->OffsetFrom)) {
    *why = "its " + part.Name + " part's TZOFFSETFROM cannot be read";
    return false;
  }
  size_t rules = 0;
  for (const ICalProperty& property : part.Properties) {
    if (property.Name == "RRULE") {
      if (++rules > 1) {
        *why = "its " + part.Name + " part has several rules";
        return false;
      }
      if (!ReadObservanceRule(property.Value, observance, why)) return false;
    } else if (property.Name == "RDATE") {
      for (std::string_view item : SplitList(property.Value, ',')) {
        ICalDateTime extra;
        if (!ReadOnset(item.substr(0, item.find('/')), &extra)) {
          *why = "its " + part.Name + " part's RDATE cannot be read";
          return false;
        }
        observance->Extra.push_back(extra);
      }
    }
  }
  return true;
}

// The common zones, the usual IANA name of each Windows zone first, older names and those of other
// cities of the same rules after it.
const ZoneNames ZoneTable[] = {
    {"Etc/GMT+12", "Dateline Standard Time"},
    {"Etc/GMT+11", "UTC-11"},
    {"Pacific/Pago_Pago", "UTC-11"},
    {"America/Adak", "Aleutian Standard Time"},
    {"Pacific/Honolulu", "Hawaiian Standard Time"},
    {"US/Hawaii", "Hawaiian Standard Time"},
    {"Pacific/Marquesas", "Marquesas Standard Time"},
    {"America/Anchorage", "Alaskan Standard Time"},
    {"US/Alaska", "Alaskan Standard Time"},
    {"Etc/GMT+9", "UTC-09"},
    {"America/Tijuana", "Pacific Standard Time (Mexico)"},
    {"Etc/GMT+8", "UTC-08"},
    {"America/Los_Angeles", "Pacific Standard Time"},
    {"US/Pacific", "Pacific Standard Time"},
    {"America/Vancouver", "Pacific Standard Time"},
    {"Canada/Pacific", "Pacific Standard Time"},
    {"PST8PDT", "Pacific Standard Time"},
    {"America/Phoenix", "US Mountain Standard Time"},
    {"US/Arizona", "US Mountain Standard Time"},
    {"America/Chihuahua", "Mountain Standard Time (Mexico)"},
    {"America/Denver", "Mountain Standard Time"},
    {"US/Mountain", "Mountain Standard Time"},
    {"America/Edmonton", "Mountain Standard Time"},
    {"America/Boise", "Mountain Standard Time"},
    {"Canada/Mountain", "Mountain Standard Time"},
    {"MST7MDT", "Mountain Standard Time"},
    {"America/Whitehorse", "Yukon Standard Time"},
    {"America/Guatemala", "Central America Standard Time"},
    {"America/Costa_Rica", "Central America Standard Time"},
    {"America/Chicago", "Central Standard Time"},
    {"US/Central", "Central Standard Time"},
    {"America/Winnipeg", "Central Standard Time"},
    {"Canada/Central", "Central Standard Time"},
    {"CST6CDT", "Central Standard Time"},
    {"Pacific/Easter", "Easter Island Standard Time"},
    {"America/Mexico_City", "Central Standard Time (Mexico)"},
    {"America/Regina", "Canada Central Standard Time"},
    {"America/Bogota", "SA Pacific Standard Time"},
    {"America/Lima", "SA Pacific Standard Time"},
    {"America/Cancun", "Eastern Standard Time (Mexico)"},
    {"America/New_York", "Eastern Standard Time"},
    {"US/Eastern", "Eastern Standard Time"},
    {"America/Toronto", "Eastern Standard Time"},
    {"America/Detroit", "Eastern Standard Time"},
    {"America/Montreal", "Eastern Standard Time"},
    {"Canada/Eastern", "Eastern Standard Time"},
    {"EST5EDT", "Eastern Standard Time"},
    {"America/Port-au-Prince", "Haiti Standard Time"},
    {"America/Havana", "Cuba Standard Time"},
    {"America/Indiana/Indianapolis", "US Eastern Standard Time"},
    {"America/Indianapolis", "US Eastern Standard Time"},
    {"America/Grand_Turk", "Turks And Caicos Standard Time"},
    {"America/Asuncion", "Paraguay Standard Time"},
    {"America/Halifax", "Atlantic Standard Time"},
    {"Canada/Atlantic", "Atlantic Standard Time"},
    {"America/Caracas", "Venezuela Standard Time"},
    {"America/Cuiaba", "Central Brazilian Standard Time"},
    {"America/La_Paz", "SA Western Standard Time"},
    {"America/Santiago", "Pacific SA Standard Time"},
    {"America/St_Johns", "Newfoundland Standard Time"},
    {"Canada/Newfoundland", "Newfoundland Standard Time"},
    {"America/Araguaina", "Tocantins Standard Time"},
    {"America/Sao_Paulo", "E. South America Standard Time"},
    {"America/Cayenne", "SA Eastern Standard Time"},
    {"America/Argentina/Buenos_Aires", "Argentina Standard Time"},
    {"America/Buenos_Aires", "Argentina Standard Time"},
    {"America/Godthab", "Greenland Standard Time"},
    {"America/Montevideo", "Montevideo Standard Time"},
    {"America/Punta_Arenas", "Magallanes Standard Time"},
    {"America/Miquelon", "Saint Pierre Standard Time"},
    {"America/Bahia", "Bahia Standard Time"},
    {"Etc/GMT+2", "UTC-02"},
    {"Atlantic/Azores", "Azores Standard Time"},
    {"Atlantic/Cape_Verde", "Cape Verde Standard Time"},
    {"Etc/UTC", "UTC"},
    {"UTC", "UTC"},
    {"Etc/GMT", "UTC"},
    {"GMT", "UTC"},
    {"Etc/Universal", "UTC"},
    {"Universal", "UTC"},
    {"Etc/Zulu", "UTC"},
    {"Zulu", "UTC"},
    {"Europe/London", "GMT Standard Time"},
    {"Europe/Dublin", "GMT Standard Time"},
    {"Europe/Lisbon", "GMT Standard Time"},
    {"Atlantic/Canary", "GMT Standard Time"},
    {"GB", "GMT Standard Time"},
    {"Eire", "GMT Standard Time"},
    {"Portugal", "GMT Standard Time"},
    {"Atlantic/Reykjavik", "Greenwich Standard Time"},
    {"Iceland", "Greenwich Standard Time"},
    {"Africa/Sao_Tome", "Sao Tome Standard Time"},
    {"Africa/Casablanca", "Morocco Standard Time"},
    {"Europe/Berlin", "W. Europe Standard Time"},
    {"Europe/Amsterdam", "W. Europe Standard Time"},
    {"Europe/Rome", "W. Europe Standard Time"},
    {"Europe/Vienna", "W. Europe Standard Time"},
    {"Europe/Zurich", "W. Europe Standard Time"},
    {"Europe/Stockholm", "W. Europe Standard Time"},
    {"Europe/Oslo", "W. Europe Standard Time"},
    {"Europe/Luxembourg", "W. Europe Standard Time"},
    {"Europe/Monaco", "W. Europe Standard Time"},
    {"Europe/Malta", "W. Europe Standard Time"},
    {"Europe/Andorra", "W. Europe Standard Time"},
    {"CET", "W. Europe Standard Time"},
    {"Europe/Budapest", "Central Europe Standard Time"},
    {"Europe/Prague", "Central Europe Standard Time"},
    {"Europe/Bratislava", "Central Europe Standard Time"},
    {"Europe/Ljubljana", "Central Europe Standard Time"},
    {"Europe/Belgrade", "Central Europe Standard Time"},
    {"Europe/Paris", "Romance Standard Time"},
    {"Europe/Brussels", "Romance Standard Time"},
    {"Europe/Copenhagen", "Romance Standard Time"},
    {"Europe/Madrid", "Romance Standard Time"},
    {"Europe/Warsaw", "Central European Standard Time"},
    {"Europe/Zagreb", "Central European Standard Time"},
    {"Europe/Sarajevo", "Central European Standard Time"},
    {"Europe/Skopje", "Central European Standard Time"},
    {"Africa/Lagos", "W. Central Africa Standard Time"},
    {"Asia/Amman", "Jordan Standard Time"},
    {"Europe/Bucharest", "GTB Standard Time"},
    {"Europe/Athens", "GTB Standard Time"},
    {"Asia/Beirut", "Middle East Standard Time"},
    {"Africa/Cairo", "Egypt Standard Time"},
    {"Egypt", "Egypt Standard Time"},
    {"Europe/Chisinau", "E. Europe Standard Time"},
    {"Asia/Damascus", "Syria Standard Time"},
    {"Asia/Hebron", "West Bank Standard Time"},
    {"Africa/Johannesburg", "South Africa Standard Time"},
    {"Europe/Kiev", "FLE Standard Time"},
    {"Europe/Kyiv", "FLE Standard Time"},
    {"Europe/Helsinki", "FLE Standard Time"},
    {"Europe/Riga", "FLE Standard Time"},
    {"Europe/Sofia", "FLE Standard Time"},
    {"Europe/Tallinn", "FLE Standard Time"},
    {"Europe/Vilnius", "FLE Standard Time"},
    {"Asia/Jerusalem", "Israel Standard Time"},
    {"Asia/Tel_Aviv", "Israel Standard Time"},
    {"Israel", "Israel Standard Time"},
    {"Africa/Juba", "South Sudan Standard Time"},
    {"Europe/Kaliningrad", "Kaliningrad Standard Time"},
    {"Africa/Khartoum", "Sudan Standard Time"},
    {"Africa/Tripoli", "Libya Standard Time"},
    {"Africa/Windhoek", "Namibia Standard Time"},
    {"Asia/Baghdad", "Arabic Standard Time"},
    {"Europe/Istanbul", "Turkey Standard Time"},
    {"Turkey", "Turkey Standard Time"},
    {"Asia/Riyadh", "Arab Standard Time"},
    {"Asia/Kuwait", "Arab Standard Time"},
    {"Asia/Qatar", "Arab Standard Time"},
    {"Europe/Minsk", "Belarus Standard Time"},
    {"Europe/Moscow", "Russian Standard Time"},
    {"W-SU", "Russian Standard Time"},
    {"Africa/Nairobi", "E. Africa Standard Time"},
    {"Asia/Tehran", "Iran Standard Time"},
    {"Iran", "Iran Standard Time"},
    {"Asia/Dubai", "Arabian Standard Time"},
    {"Asia/Muscat", "Arabian Standard Time"},
    {"Europe/Astrakhan", "Astrakhan Standard Time"},
    {"Asia/Baku", "Azerbaijan Standard Time"},
    {"Europe/Samara", "Russia Time Zone 3"},
    {"Indian/Mauritius", "Mauritius Standard Time"},
    {"Europe/Saratov", "Saratov Standard Time"},
    {"Asia/Tbilisi", "Georgian Standard Time"},
    {"Europe/Volgograd", "Volgograd Standard Time"},
    {"Asia/Yerevan", "Caucasus Standard Time"},
    {"Asia/Kabul", "Afghanistan Standard Time"},
    {"Asia/Tashkent", "West Asia Standard Time"},
    {"Asia/Yekaterinburg", "Ekaterinburg Standard Time"},
    {"Asia/Karachi", "Pakistan Standard Time"},
    {"Asia/Qyzylorda", "Qyzylorda Standard Time"},
    {"Asia/Kolkata", "India Standard Time"},
    {"Asia/Calcutta", "India Standard Time"},
    {"Asia/Colombo", "Sri Lanka Standard Time"},
    {"Asia/Kathmandu", "Nepal Standard Time"},
    {"Asia/Katmandu", "Nepal Standard Time"},
    {"Asia/Almaty", "Central Asia Standard Time"},
    {"Asia/Dhaka", "Bangladesh Standard Time"},
    {"Asia/Omsk", "Omsk Standard Time"},
    {"Asia/Yangon", "Myanmar Standard Time"},
    {"Asia/Rangoon", "Myanmar Standard Time"},
    {"Asia/Bangkok", "SE Asia Standard Time"},
    {"Asia/Jakarta", "SE Asia Standard Time"},
    {"Asia/Ho_Chi_Minh", "SE Asia Standard Time"},
    {"Asia/Saigon", "SE Asia Standard Time"},
    {"Asia/Barnaul", "Altai Standard Time"},
    {"Asia/Hovd", "W. Mongolia Standard Time"},
    {"Asia/Krasnoyarsk", "North Asia Standard Time"},
    {"Asia/Novosibirsk", "N. Central Asia Standard Time"},
    {"Asia/Tomsk", "Tomsk Standard Time"},
    {"Asia/Shanghai", "China Standard Time"},
    {"Asia/Hong_Kong", "China Standard Time"},
    {"PRC", "China Standard Time"},
    {"Hongkong", "China Standard Time"},
    {"Asia/Irkutsk", "North Asia East Standard Time"},
    {"Asia/Singapore", "Singapore Standard Time"},
    {"Asia/Kuala_Lumpur", "Singapore Standard Time"},
    {"Asia/Manila", "Singapore Standard Time"},
    {"Singapore", "Singapore Standard Time"},
    {"Australia/Perth", "W. Australia Standard Time"},
    {"Australia/West", "W. Australia Standard Time"},
    {"Asia/Taipei", "Taipei Standard Time"},
    {"ROC", "Taipei Standard Time"},
    {"Asia/Ulaanbaatar", "Ulaanbaatar Standard Time"},
    {"Australia/Eucla", "Aus Central W. Standard Time"},
    {"Asia/Chita", "Transbaikal Standard Time"},
    {"Asia/Tokyo", "Tokyo Standard Time"},
    {"Japan", "Tokyo Standard Time"},
    {"Asia/Pyongyang", "North Korea Standard Time"},
    {"Asia/Seoul", "Korea Standard Time"},
    {"ROK", "Korea Standard Time"},
    {"Asia/Yakutsk", "Yakutsk Standard Time"},
    {"Australia/Adelaide", "Cen. Australia Standard Time"},
    {"Australia/South", "Cen. Australia Standard Time"},
    {"Australia/Darwin", "AUS Central Standard Time"},
    {"Australia/North", "AUS Central Standard Time"},
    {"Australia/Brisbane", "E. Australia Standard Time"},
    {"Australia/Queensland", "E. Australia Standard Time"},
    {"Australia/Sydney", "AUS Eastern Standard Time"},
    {"Australia/Melbourne", "AUS Eastern Standard Time"},
    {"Australia/Canberra", "AUS Eastern Standard Time"},
    {"Australia/ACT", "AUS Eastern Standard Time"},
    {"Australia/NSW", "AUS Eastern Standard Time"},
    {"Australia/Victoria", "AUS Eastern Standard Time"},
    {"Pacific/Port_Moresby", "West Pacific Standard Time"},
    {"Pacific/Guam", "West Pacific Standard Time"},
    {"Australia/Hobart", "Tasmania Standard Time"},
    {"Australia/Tasmania", "Tasmania Standard Time"},
    {"Asia/Vladivostok", "Vladivostok Standard Time"},
    {"Australia/Lord_Howe", "Lord Howe Standard Time"},
    {"Pacific/Bougainville", "Bougainville Standard Time"},
    {"Asia/Srednekolymsk", "Russia Time Zone 10"},
    {"Asia/Magadan", "Magadan Standard Time"},
    {"Pacific/Norfolk", "Norfolk Standard Time"},
    {"Asia/Sakhalin", "Sakhalin Standard Time"},
    {"Pacific/Guadalcanal", "Central Pacific Standard Time"},
    {"Asia/Kamchatka", "Russia Time Zone 11"},
    {"Pacific/Auckland", "New Zealand Standard Time"},
    {"NZ", "New Zealand Standard Time"},
    {"Etc/GMT-12", "UTC+12"},
    {"Pacific/Fiji", "Fiji Standard Time"},
    {"Pacific/Chatham", "Chatham Islands Standard Time"},
    {"Etc/GMT-13", "UTC+13"},
    {"Pacific/Tongatapu", "Tonga Standard Time"},
    {"Pacific/Apia", "Samoa Standard Time"},
    {"Pacific/Kiritimati", "Line Islands Standard Time"},
};

}  // namespace

TimedDays DaysOfTimedEvent(long long localStart, long long localEnd) {
  constexpr long long DaySeconds = 86400;
  TimedDays days;
  days.First = FloorDiv(localStart, DaySeconds);
  days.Last = localEnd > localStart ? FloorDiv(localEnd - 1, DaySeconds) : days.First;
  return days;
}

long long SecondsOfDateTime(const ICalDateTime& when) {
  return DaysFromEpoch(when.Day, when.Month, when.Year) * DaySeconds + when.Hour * 3600 +
         when.Minute * 60 + when.Second;
}

ICalDateTime DateTimeOfSeconds(long long seconds, bool utc) {
  const long long days = FloorDiv(seconds, DaySeconds);
  const long long inDay = seconds - days * DaySeconds;
  const CalendarDate date = DateFromEpoch(days);
  ICalDateTime when;
  when.Year = date.Year, when.Month = date.Month, when.Day = date.Day;
  when.HasTime = true;
  when.Hour = static_cast<int>(inDay / 3600);
  when.Minute = static_cast<int>(inDay / 60 % 60);
  when.Second = static_cast<int>(inDay % 60);
  when.Utc = utc;
  return when;
}

bool WallClockToUtc(const ICalDateTime& wall, const ZoneOffsetAt& offsetAt, ICalDateTime* utc) {
  const long long asUtc = SecondsOfDateTime(wall);
  // The offsets a day before and a day after: a change between them is the only one in reach.
  int before = 0, after = 0;
  if (!offsetAt(asUtc - DaySeconds, &before) || !offsetAt(asUtc + DaySeconds, &after)) return false;
  auto fits = [&](int offset) {
    int there = 0;
    return offsetAt(asUtc - offset, &there) && there == offset;
  };
  const bool beforeFits = fits(before), afterFits = fits(after);
  int offset = before;  // also for a time the clocks skip
  if (beforeFits && afterFits) {
    offset = before > after ? before : after;  // shown twice: the first showing
  } else if (afterFits) {
    offset = after;
  }
  *utc = DateTimeOfSeconds(asUtc - offset, true);
  return true;
}

ZoneReading ReadZoneRules(const std::vector<ICalComponent>& components, std::string_view tzid,
                          ZoneRules* rules, std::string* why) {
  size_t zone = ICalComponent::None;
  for (size_t i = 0; i < components.size() && zone == ICalComponent::None; ++i) {
    if (components[i].Name != "VTIMEZONE") continue;
    const ICalProperty* id = components[i].Property("TZID");
    if (id != nullptr && TrimBlanks(id->Value) == tzid) zone = i;
  }
  if (zone == ICalComponent::None) {
    return ZoneReading::Missing;
  }
  *rules = ZoneRules();
  rules->Id = std::string(tzid);
  // Its parts follow it in the flat list, as every component nested in it does.
  for (size_t i = zone + 1; i < components.size(); ++i) {
    const ICalComponent& part = components[i];
    if (part.Parent == ICalComponent::None || part.Parent < zone) break;
    if (part.Parent != zone || (part.Name != "STANDARD" && part.Name != "DAYLIGHT")) continue;
    ZoneObservance observance;
    if (!ReadObservance(part, &observance, why)) return ZoneReading::Unreadable;
    rules->Observances.push_back(std::move(observance));
  }
  if (rules->Observances.empty()) {
    *why = "its VTIMEZONE has no STANDARD or DAYLIGHT part";
    return ZoneReading::Unreadable;
  }
  return ZoneReading::Read;
}

bool ZoneRulesOffsetAt(const ZoneRules& rules, long long utcSeconds, int* offset) {
  bool found = false;
  long long latest = 0;
  for (const ZoneObservance& observance : rules.Observances) {
    long long onset = 0;
    if (LatestOnset(observance, utcSeconds, &onset) && (!found || onset >= latest)) {
      latest = onset;
      *offset = observance.OffsetTo;
      found = true;
    }
  }
  if (found) return true;
  // Before the first onset: the offset it changes from.
  const ZoneObservance* first = nullptr;
  for (const ZoneObservance& observance : rules.Observances) {
    if (first == nullptr || OnsetUtc(observance, observance.Start) < OnsetUtc(*first, first->Start))
      first = &observance;
  }
  if (first == nullptr) return false;
  *offset = first->OffsetFrom;
  return true;
}

FileZone ReadFileZone(const std::vector<ICalComponent>& components, const std::string& tzid) {
  FileZone zone;
  zone.Tzid = tzid;
  zone.Reading = ReadZoneRules(components, tzid, &zone.Rules, &zone.Why);
  return zone;
}

bool FileZoneToUtc(const FileZone& zone, const ZoneToUtc& system, const ICalDateTime& wall,
                   ICalDateTime* utc, const ZoneOffsetAt* offsetAt) {
  if (zone.Reading == ZoneReading::Read) {
    if (offsetAt != nullptr) return WallClockToUtc(wall, *offsetAt, utc);
    const ZoneRules& rules = zone.Rules;
    return WallClockToUtc(
        wall, [&rules](long long at, int* offset) { return ZoneRulesOffsetAt(rules, at, offset); },
        utc);
  }
  return system && system(zone.Tzid, wall, utc);
}

std::vector<std::string> ZoneNameCandidates(std::string_view tzid) {
  while (!tzid.empty() && tzid.front() == '/') tzid.remove_prefix(1);
  std::vector<std::string> names;
  if (tzid.empty()) return names;
  names.emplace_back(tzid);
  for (size_t slash = tzid.find('/'); slash != std::string_view::npos;
       slash = tzid.find('/', slash + 1)) {
    if (slash + 1 < tzid.size()) names.emplace_back(tzid.substr(slash + 1));
  }
  return names;
}

const char* WindowsZoneOfIana(std::string_view iana) {
  for (const ZoneNames& names : ZoneTable) {
    if (SameLetters(names.Iana, iana)) return names.Windows;
  }
  return nullptr;
}

const char* IanaZoneOfWindows(std::string_view windows) {
  for (const ZoneNames& names : ZoneTable) {
    if (SameLetters(names.Windows, windows)) return names.Iana;
  }
  return nullptr;
}

ZoneTableView KnownZoneNames() {
  return ZoneTableView{ZoneTable, sizeof ZoneTable / sizeof ZoneTable[0]};
}
