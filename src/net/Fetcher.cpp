#include "net/Fetcher.h"

#include <mutex>
#include <new>
#include <stdexcept>

#include "store/CodePage.h"
#include "store/FileAccess.h"
#include "store/SystemZone.h"

namespace {

// How often the worker looks again: whether a web calendar is due, and whether a file calendar's
// file changed (a look at its size and time, nothing read).
const DWORD LookEveryMs = 1000;

// The bytes written to a temporary file beside `path`, flushed, and renamed over it: a reader
// finds the old copy or the new one, never half of one.
bool WriteReplacing(const std::string& path, const std::string& bytes) {
  WinFiles files;
  std::string temp;
  if (files.CreateTemp(path, &temp) != SaveResult::Saved) return false;
  size_t at = 0;
  while (at < bytes.size()) {
    size_t written = 0;
    if (!files.WriteTemp(bytes.data() + at, bytes.size() - at, &written) || written == 0) break;
    at += written;
  }
  const bool whole = at == bytes.size() && files.FlushTemp(bytes.size());
  if (!files.CloseTemp() || !whole ||
      files.Replace(temp, path,
                    GetFileAttributesW(WideOfUtf8(path).c_str()) != INVALID_FILE_ATTRIBUTES) !=
          SaveResult::Saved) {
    files.Remove(temp);
    return false;
  }
  return true;
}

// A file calendar's path: one not rooted (no drive, no "\\" start) lies beside events.txt.
std::string FilePath(const std::string& folder, const std::string& address) {
  const bool rooted = (address.size() >= 2 && address[1] == ':') ||
                      (!address.empty() && (address[0] == '\\' || address[0] == '/'));
  return rooted ? address : folder + address;
}

bool ReadWhole(const std::string& path, std::string* bytes) {
  WinFiles files;
  return files.ReadAll(path, bytes);
}

std::string FailureWords(const std::exception& e) {
  return dynamic_cast<const std::bad_alloc*>(&e) != nullptr ? "not enough memory" : e.what();
}

CalendarEventsPtr ReadEvents(const std::string& bytes, ICalError* error) {
  return ReadCalendarEvents(bytes, &SystemZoneTimeToUtc, error);
}

}  // namespace

struct Fetcher::Shared {
  std::string Folder;  // events.txt's, with its backslash
  std::unique_ptr<Transport> Net;
  HANDLE Stop = nullptr;  // set when the worker must end

  mutable std::mutex Lock;  // guards the two below, and nothing else; held only to copy them
  std::vector<FetchedCalendar> Calendars;
  uint64_t Version = 0;

  bool Stopped() const { return WaitForSingleObject(Stop, 0) == WAIT_OBJECT_0; }
  void Publish(size_t index, const CalendarState& state,
               const std::shared_ptr<const CalendarEvents>* events) {
    std::lock_guard<std::mutex> hold(Lock);
    Calendars[index].State = state;
    if (events != nullptr) Calendars[index].Events = *events;
    ++Version;
  }
  void Work();
};

Fetcher::Fetcher(std::string folder, std::vector<Subscription> calendars,
                 std::unique_ptr<Transport> transport)
    : shared_(std::make_shared<Shared>()) {
  shared_->Folder = std::move(folder);
  shared_->Net = std::move(transport);
  for (Subscription& calendar : calendars)
    shared_->Calendars.push_back({std::move(calendar), CalendarState(), nullptr});
}

Fetcher::~Fetcher() {
  Stop();
}

bool Fetcher::Start() {
  std::shared_ptr<Shared> shared = shared_;
  return worker_.Start([shared](HANDLE stop) {
    shared->Stop = stop;
    shared->Work();
  });
}

void Fetcher::Tell() {
  if (!worker_.Running()) return;
  worker_.Tell();
  shared_->Net->Cancel();
}

void Fetcher::Stop(DWORD waitMs) {
  Tell();
  worker_.Stop(waitMs);
}

uint64_t Fetcher::Version() const {
  std::lock_guard<std::mutex> hold(shared_->Lock);
  return shared_->Version;
}

std::vector<FetchedCalendar> Fetcher::Calendars() const {
  std::lock_guard<std::mutex> hold(shared_->Lock);
  return shared_->Calendars;
}

void Fetcher::Shared::Work() {
  // What the worker alone uses: the calendars as orvendale.ini names them, and their states.
  std::vector<Subscription> calendars;
  {
    std::lock_guard<std::mutex> hold(Lock);
    for (const FetchedCalendar& calendar : Calendars) calendars.push_back(calendar.Calendar);
  }
  std::vector<CalendarState> states(calendars.size());
  std::vector<FileStamp> stamps(calendars.size());
  std::vector<char> looked(calendars.size(), 0), present(calendars.size(), 0);
  const std::string copies = Folder + CalendarsFolderName + "\\";
  WinFiles folders;
  folders.MakeFolder(Folder + CalendarsFolderName);

  // The last good copies first: shown at once, with no network.
  for (size_t i = 0; i < calendars.size() && !Stopped(); ++i) {
    std::string bytes;
    if (ReadWhole(copies + calendars[i].Name + ".state", &bytes))
      states[i] = ReadCalendarState(bytes);
    std::shared_ptr<const CalendarEvents> events;
    ICalError error;
    if (ReadWhole(copies + calendars[i].Name + ".ics", &bytes))
      events.reset(ReadEvents(bytes, &error).release(), CalendarEventsDeleter());
    Publish(i, states[i], events ? &events : nullptr);
  }

  // The first round asks every server at once, whenever the last fetch was: a calendar shows
  // within seconds of the start.
  for (bool first = true; !Stopped(); first = false) {
    for (size_t i = 0; i < calendars.size() && !Stopped(); ++i) {
      // A calendar that fails here (one too large for the memory left) is said to have failed,
      // and the others go on.
      try {
        const Subscription& calendar = calendars[i];
        FetchAnswer answer;
        if (calendar.Kind == Subscription::Source::File) {
          // A file calendar is read again only when its file changed (or went, or came back).
          const std::string path = FilePath(Folder, calendar.Address);
          FileStamp stamp;
          const bool there = LookAtFile(path, &stamp);
          if (looked[i] && there == (present[i] != 0) && (!there || SameStamp(stamp, stamps[i])))
            continue;
          looked[i] = 1;
          present[i] = there;
          stamps[i] = stamp;
          if (!there || !ReadWhole(path, &answer.Body)) {
            answer.What = FetchAnswer::Kind::Unreachable;
            answer.Reason = there ? "the file cannot be read" : "no such file";
          }
        } else {
          if (!first && UtcSecondsNow() < NextFetchDue(calendar, states[i])) continue;
          answer = Net->Get(calendar.Address, ConditionalHeaders(states[i]));
        }
        // A cancelled fetch is the shut-down's, not the server's fault: nothing is recorded.
        if (Stopped()) return;
        FetchOutcome outcome = ApplyFetchAnswer(states[i], answer, UtcSecondsNow());
        std::shared_ptr<const CalendarEvents> events;
        if (outcome.NewCopy) {
          ICalError error;
          events.reset(ReadEvents(answer.Body, &error).release(), CalendarEventsDeleter());
          WriteReplacing(copies + calendar.Name + ".ics", answer.Body);
        }
        states[i] = std::move(outcome.State);
        WriteReplacing(copies + calendar.Name + ".state", WriteCalendarState(states[i]));
        Publish(i, states[i], events ? &events : nullptr);
      } catch (const std::exception& e) {
        try {
          CalendarState& state = states[i];
          state.Attempted = UtcSecondsNow();
          if (state.Problem.empty()) state.ProblemSince = state.Attempted;
          state.Problem = "not taken in";
          state.Reason = FailureWords(e);
          ++state.Failures;
          Publish(i, state, nullptr);
        } catch (...) {
        }
      }
    }
    WaitForSingleObject(Stop, LookEveryMs);
  }
}
