// One round of two-way sync as pure functions: from the reminder file's lines, the sync state and
// what the server said, the requests to send, the new bytes of events.txt and the state after the
// answers. The rules are those proven sync tools keep: a new item is created with
// If-None-Match: *, an update or delete is sent with If-Match, a 412 means "merge again" and never
// an overwrite; both sides changed the same item: both texts kept (two lines, two events) and said
// once; deleted on one side, changed on the other: the change wins; a first round with both sides
// full merges (same day and text = same item); nothing changed on either side: nothing sent and
// nothing written. The network and the files are the caller's.
#pragma once

#include <string>
#include <vector>

#include "core/CalDav.h"
#include "core/SyncEvents.h"

// What the server said of its items this round.
struct ServerChanges {
  // Every item was asked for (a listing of ETags, or a sync report without a token): an item of
  // the state that is not listed is gone, when the listing is complete. Otherwise only what
  // changed is listed (a sync report since the token), a gone item with status 404.
  bool Full = false;
  std::vector<DavResponse> Items;
  std::string Token;  // the token to keep after the round; "" when the server keeps none
  // The listing is not whole: cut short (507), with a response-level error, or naming items
  // outside the collection. Nothing is deleted from it, neither by absence nor by a 404, and its
  // token is not kept.
  bool Incomplete = false;
  std::string IncompleteWhy;  // in words: "the server cut its listing short (507)"
  // Hrefs outside the collection (another origin, another path): left alone, never asked for,
  // never changed or deleted.
  std::vector<std::string> Outside;
};

// A multistatus answer as a listing of the collection at `collection` (its address).
ServerChanges ListingOf(const DavMultistatus& answer, const std::string& collection, bool full);

// What a round needs besides: the system's text and time conversions, the time, the collection.
struct SyncContext {
  UtcToLocal ToLocal;
  ZoneToUtc ZoneUtc;
  ToCodePage ToCodePageText;
  FromCodePage FromCodePageText;
  ICalDateTime Now;        // UTC: DTSTAMP, and new UIDs
  std::string Collection;  // the collection's address
};

// The items whose calendar data the round needs (one calendar-multiget): the new and changed ones
// of the server, and those the person changed or removed here (an edit keeps the server's other
// properties, so it starts from the server's own text).
std::vector<std::string> HrefsToFetch(const ReminderLines& lines, const SyncState& state,
                                      const ServerChanges& changes,
                                      const FromCodePage& fromCodePage,
                                      const std::string& collection);

struct SyncRequest {
  enum Kind { Create, Update, Delete } What = Create;
  std::string Href;
  std::string ETag;  // Update, Delete: sent as If-Match; Create sends If-None-Match: *
  std::string Body;  // Create, Update: the calendar object
  // The item as kept when the request succeeds (its ETag the answer's), and as kept when it does
  // not, so that the next round sees the change again (a Create: none, Uid empty; its Success is
  // kept as Sending instead).
  SyncItem Success, Failure;
  std::string Line;  // "key text" of the reminder, for saying what moved
};

struct RoundPlan {
  bool FileChanged = false;
  std::string Bytes;  // the new events.txt, when FileChanged
  std::vector<SyncRequest> Requests;
  SyncState State;  // the items settled without a request, and the new token
  // What moved, for saying: lines added, changed and removed here; events created, updated and
  // deleted on the server; conflicts (both kept); the server's events shown read-only.
  int Added = 0, Changed = 0, Removed = 0;
  int Created = 0, Updated = 0, Deleted = 0;
  std::vector<std::string> Conflicts;  // "both kept: «a» here, «b» on the server"
  int ReadOnly = 0;
  int LeftOut = 0;  // lines of the file that are no reminder the server can hold
  // Items of the state whose href lies outside the collection (kept by an earlier version): left
  // alone, their lines kept and never sent.
  std::vector<std::string> Outside;
};

// The round. `fetched` answers HrefsToFetch's request. A server item that cannot be read is left
// as it was and counted nowhere.
RoundPlan PlanRound(const ReminderLines& lines, const SyncState& state,
                    const ServerChanges& changes, const std::vector<DavResponse>& fetched,
                    const SyncContext& context);

// The answer to one request: its status (0: no answer at all) and the ETag it gave ("" none).
struct RequestAnswer {
  int Status = 0;
  std::string ETag;
};

// The state after the round's requests were answered (one answer per request, in order; missing
// ones as no answer): a success keeps its item, anything else the item as before, so that the
// next round merges again (a 412: the server's item changed meanwhile, never overwritten); a new
// item without a yes is kept as Sending.
SyncState SettleRound(const RoundPlan& plan, const std::vector<RequestAnswer>& answers);

// The state to keep while the round's requests are under way: as if none had been answered yet,
// with the new items among them kept as Sending. A round cut off (the program ended, the machine
// off) then leaves the next one what it needs to make no item twice: it learns from the server's
// listing which of them arrived.
SyncState StateWhileSending(const RoundPlan& plan);

// A round that would remove more than half of the lines kept in step with the server (and at
// least this many) removes none: it waits for the person's word (`sync NAME --allow-deletions`).
// The lines the person deleted here are theirs and go.
constexpr int DeletionsAskedAbout = 5;
bool DeletionsHeldBack(const RoundPlan& plan, const SyncState& before);

// Whether a sync report asked right after the round's own writes, since the token the round
// listed with, lists nothing but those writes (the href of a write that went through, with the
// ETag its answer gave; a 404 for an item the round deleted). Only then is its token the one to
// keep; else none is kept and the next round lists every item with its ETag. So the state never
// keeps a token from before the round's own uploads, which a server whose token is a hash of
// the contents may give again once a phone undoes them.
bool OnlyOwnChanges(const RoundPlan& plan, const std::vector<RequestAnswer>& answers,
                    const ServerChanges& report, const std::string& collection);

// What moved, in a few words: "2 added here, 1 sent to the server; 1 conflict kept both".
std::string RoundSummary(const RoundPlan& plan);
