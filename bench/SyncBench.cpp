// What reading a server's answer costs: a listing of N items with their ETags (a first round's,
// or a full listing after a round that wrote), and a calendar-multiget of 500 events with their
// calendar data (the most one request asks for), each read by the strict XML reader and the
// multistatus reader above it.
#include <benchmark/benchmark.h>

#include <string>

#include "core/CalDav.h"

namespace {

std::string Listing(int items, bool withData) {
  std::string body =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<D:multistatus xmlns:D=\"DAV:\" "
      "xmlns:C=\"urn:ietf:params:xml:ns:caldav\">\n";
  for (int i = 0; i < items; ++i) {
    const std::string n = std::to_string(i);
    body += "  <D:response>\n    <D:href>/anna/cal/orvendale-" + n +
            ".ics</D:href>\n    <D:propstat>\n      <D:prop>\n        <D:getetag>\"" + n +
            "-1797152400\"</D:getetag>\n";
    if (withData)
      body +=
          "        <C:calendar-data>BEGIN:VCALENDAR&#13;\nVERSION:2.0&#13;\nPRODID:-//x//EN"
          "&#13;\nBEGIN:VEVENT&#13;\nUID:orvendale-" +
          n +
          "&#13;\nDTSTAMP:20261213T090000Z&#13;\nDTSTART;VALUE=DATE:20270305&#13;\n"
          "SUMMARY:Reminder " +
          n + " &amp; more&#13;\nEND:VEVENT&#13;\nEND:VCALENDAR&#13;\n</C:calendar-data>\n";
    body +=
        "      </D:prop>\n      <D:status>HTTP/1.1 200 OK</D:status>\n    </D:propstat>\n"
        "  </D:response>\n";
  }
  return body +
         "  <D:sync-token>http://radicale.org/ns/sync/abc</D:sync-token>\n</D:multistatus>\n";
}

void BM_ReadListing(benchmark::State& state) {
  const std::string body = Listing(static_cast<int>(state.range(0)), false);
  for (auto _ : state) {
    DavMultistatus answer;
    benchmark::DoNotOptimize(ReadMultistatus(body, &answer));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * body.size());
}

void BM_ReadMultiget(benchmark::State& state) {
  const std::string body = Listing(static_cast<int>(state.range(0)), true);
  for (auto _ : state) {
    DavMultistatus answer;
    benchmark::DoNotOptimize(ReadMultistatus(body, &answer));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * body.size());
}

}  // namespace

BENCHMARK(BM_ReadListing)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadMultiget)->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
