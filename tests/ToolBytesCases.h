// Steps that the native and the Windows orvendale-events must answer with the same bytes: a UTF-8
// file mended and imported into, and letters a code page lacks imported into a new file. Both test
// suites run these steps in order in one folder and compare the file byte for byte, so the two
// builds can never again write a file differently. Nothing here depends on the code page: Cyrillic
// fits neither Windows-1252 nor the native build's code page.
#pragma once

struct ToolBytesStep {
  const char* What;
  const char* Arguments;  // separated by single spaces
  const char* File;       // the file the step writes
  const char* After;      // its bytes after the step
};

// The calendar file imported by the steps, as in.ics.
constexpr char ToolBytesIcs[] =
    "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n"
    "BEGIN:VEVENT\r\nDTSTART;VALUE=DATE:20270305\r\nSUMMARY:Anna\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nDTSTART;VALUE=DATE:20270306\r\nSUMMARY:\xD0\x9A\xD0\xBE\xD1\x84\xD0\xB5\r\n"
    "END:VEVENT\r\n"
    "BEGIN:VEVENT\r\nDTSTART;VALUE=DATE:20270307\r\nSUMMARY:\xCE\xA9 x\r\nEND:VEVENT\r\n"
    "END:VCALENDAR\r\n";

// events.txt before the first step: UTF-8 without the mark, a day in four lines, one of them an
// exact duplicate, one with a leading zero that repeats another once mended.
constexpr char ToolBytesStart[] =
    "5.3.2027 Gr\xC3\xBC\xC3\x9F"
    "e\n5.3.2027 Anna\n5.3.2027 Gr\xC3\xBC\xC3\x9F"
    "e\n6.3.2027 Tee\n06.3.2027 Tee\n5.3.2027 Gr\xC3\xBC\xC3\x9F"
    "e \n";

constexpr ToolBytesStep ToolBytesSteps[] = {
    {"--fix drops exact duplicates and keeps a day's other lines apart", "check --fix events.txt",
     "events.txt",
     "5.3.2027 Gr\xC3\xBC\xC3\x9F"
     "e\r\n5.3.2027 Anna\r\n6.3.2027 Tee\r\n5.3.2027 Gr\xC3\xBC\xC3\x9F"
     "e \r\n"},
    {"import adds each event as a line of its own and finds what is there",
     "import in.ics events.txt", "events.txt",
     "5.3.2027 Gr\xC3\xBC\xC3\x9F"
     "e\r\n5.3.2027 Anna\r\n6.3.2027 Tee\r\n5.3.2027 Gr\xC3\xBC\xC3\x9F"
     "e \r\n6.3.2027 \xD0\x9A\xD0\xBE\xD1\x84\xD0\xB5\r\n7.3.2027 \xCE\xA9 x\r\n"},
    {"the same import again adds nothing", "import in.ics events.txt", "events.txt",
     "5.3.2027 Gr\xC3\xBC\xC3\x9F"
     "e\r\n5.3.2027 Anna\r\n6.3.2027 Tee\r\n5.3.2027 Gr\xC3\xBC\xC3\x9F"
     "e \r\n6.3.2027 \xD0\x9A\xD0\xBE\xD1\x84\xD0\xB5\r\n7.3.2027 \xCE\xA9 x\r\n"},
    {"import into a new file makes it UTF-8 with the mark", "import in.ics new.txt", "new.txt",
     "\xEF\xBB\xBF"
     "5.3.2027 Anna\r\n6.3.2027 \xD0\x9A\xD0\xBE\xD1\x84\xD0\xB5\r\n7.3.2027 \xCE\xA9 x\r\n"},
};
