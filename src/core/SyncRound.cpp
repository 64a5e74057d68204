#include "core/SyncRound.h"

#include <map>
#include <set>

namespace {

struct Local {
  const ExportedReminder* Reminder;
  std::string Hash;
  bool Claimed = false;
};

// The reminders of the file, each with its hash, and the lines each stands on (a line repeating
// an earlier one exactly is the same reminder).
struct LocalLines {
  ExportSelection Selection;
  std::vector<Local> Items;
  std::map<std::string, size_t> ByHash;
  std::map<size_t, std::vector<size_t>> Repeats;  // line -> the later lines that repeat it

  LocalLines(const ReminderLines& lines, const FromCodePage& fromCodePage)
      : Selection(SelectForExport(lines, lines.Encoding(), fromCodePage)) {
    for (const ExportedReminder& r : Selection.Reminders) {
      ByHash.emplace(LineHash(r.Key, r.Text), Items.size());
      Items.push_back(Local{&r, LineHash(r.Key, r.Text)});
    }
    for (const LeftOutLine& left : Selection.LeftOut)
      if (left.Why == LeftOut::Duplicate) Repeats[left.SameAs].push_back(left.Line);
  }
  Local* Find(const std::string& hash) {
    const auto it = ByHash.find(hash);
    return it == ByHash.end() ? nullptr : &Items[it->second];
  }
};

// The collection the round is for: where each href leads.
struct Collection {
  WebAddress Address;
  bool Valid = false;
  explicit Collection(const std::string& url) {
    std::string why;
    Valid = ReadWebAddress(url, &Address, &why);
  }
  // The item's key (its path, escapes resolved), or "" for an href that is no item of it.
  std::string Key(const std::string& href) const {
    std::string url, key;
    if (!Valid || PlaceOfHref(Address, href, &url, &key) != DavPlace::Item) return "";
    return key;
  }
};

// The server's word on an item: by its key, however the href is spelled.
using ByPath = std::map<std::string, const DavResponse*>;

ByPath IndexByPath(const std::vector<DavResponse>& responses, bool needData,
                   const Collection& collection) {
  ByPath index;
  for (const DavResponse& r : responses) {
    if (r.IsCollection) continue;
    if (needData && (!r.HasCalendarData || (r.Status != 0 && r.Status != 200))) continue;
    const std::string key = collection.Key(r.Href);
    if (!key.empty()) index[key] = &r;
  }
  return index;
}

enum class Side { Same, Changed, Gone };

// What the server did to an item: only a complete listing says "gone", by a 404 or by leaving it
// out of a full one.
Side ServerSide(const std::string& key, const SyncItem& item, const ByPath& listed,
                const ServerChanges& changes) {
  const auto it = listed.find(key);
  if (it == listed.end()) return changes.Full && !changes.Incomplete ? Side::Gone : Side::Same;
  if (it->second->Status == 404) return changes.Incomplete ? Side::Same : Side::Gone;
  return it->second->ETag == item.ETag && !item.ETag.empty() ? Side::Same : Side::Changed;
}

// The state with the new items a cut-off round sent settled by the server's listing: one the
// server holds is an item as any other, its ETag unknown, so that it is read again and compared;
// one a complete listing does not hold was never made, and its line is new again; one an
// incomplete listing does not name stays on its way.
const SyncState& ResolveSending(const SyncState& state, const ByPath& listed,
                                const ServerChanges& changes, const Collection& collection,
                                SyncState* resolved) {
  if (state.Sending.empty()) return state;
  *resolved = state;
  resolved->Sending.clear();
  for (SyncItem item : state.Sending) {
    const auto it = listed.find(collection.Key(item.Href));
    if (it == listed.end() || it->second->Status == 404) {
      if (changes.Incomplete) resolved->Sending.push_back(std::move(item));
      continue;
    }
    item.ETag.clear();
    resolved->Items.push_back(std::move(item));
  }
  return *resolved;
}

std::string LineText(const std::string& key, const std::string& text) {
  return key + " " + text;
}

}  // namespace

ServerChanges ListingOf(const DavMultistatus& answer, const std::string& collectionUrl, bool full) {
  ServerChanges changes;
  changes.Full = full;
  changes.Token = answer.SyncToken;
  const Collection collection(collectionUrl);
  auto incomplete = [&](const std::string& why) {
    if (!changes.Incomplete) changes.IncompleteWhy = why;
    changes.Incomplete = true;
  };
  for (const DavResponse& r : answer.Responses) {
    std::string url, key;
    const DavPlace place =
        collection.Valid ? PlaceOfHref(collection.Address, r.Href, &url, &key) : DavPlace::Outside;
    if (place == DavPlace::Outside) {
      // A listing that names items elsewhere may name ours there too: absence from it proves
      // nothing.
      changes.Outside.push_back(r.Href);
      incomplete("the server's listing names items outside the collection");
      continue;
    }
    const bool fine = r.Status == 0 || (r.Status >= 200 && r.Status < 300);
    if (r.Status == 507) {
      // Cut short (RFC 6578): what is not listed is unknown, not gone.
      changes.Incomplete = true;
      changes.IncompleteWhy = "the server cut its listing short (507)";
      continue;
    }
    if (place == DavPlace::Collection || r.IsCollection) {
      if (!fine) incomplete("the server answered " + std::to_string(r.Status) + " for " + r.Href);
      continue;
    }
    if (!fine && r.Status != 404) {
      incomplete("the server answered " + std::to_string(r.Status) + " for " + r.Href);
      continue;
    }
    changes.Items.push_back(r);
  }
  return changes;
}

std::vector<std::string> HrefsToFetch(const ReminderLines& lines, const SyncState& kept,
                                      const ServerChanges& changes,
                                      const FromCodePage& fromCodePage,
                                      const std::string& collectionUrl) {
  LocalLines local(lines, fromCodePage);
  const Collection collection(collectionUrl);
  const ByPath listed = IndexByPath(changes.Items, false, collection);
  SyncState resolved;
  const SyncState& state = ResolveSending(kept, listed, changes, collection, &resolved);
  std::set<std::string> known;
  std::vector<std::string> hrefs;
  for (const SyncItem& item : state.Items) {
    const std::string key = collection.Key(item.Href);
    if (key.empty()) continue;  // outside the collection: left alone
    known.insert(key);
    const Side server = ServerSide(key, item, listed, changes);
    if (server == Side::Gone) continue;
    const bool localChanged = !item.ReadOnly && local.Find(item.Hash) == nullptr;
    if (server == Side::Changed || localChanged) hrefs.push_back(item.Href);
  }
  for (const auto& [path, response] : listed)
    if (response->Status != 404 && known.count(path) == 0) hrefs.push_back(response->Href);
  return hrefs;
}

RoundPlan PlanRound(const ReminderLines& lines, const SyncState& kept, const ServerChanges& changes,
                    const std::vector<DavResponse>& fetched, const SyncContext& context) {
  RoundPlan plan;
  LocalLines local(lines, context.FromCodePageText);
  const Collection collection(context.Collection);
  const ByPath listed = IndexByPath(changes.Items, false, collection);
  SyncState resolved;
  const SyncState& state = ResolveSending(kept, listed, changes, collection, &resolved);
  const ByPath data = IndexByPath(fetched, true, collection);
  plan.State.Collection = context.Collection;
  plan.State.Token = changes.Token;
  plan.State.NoTokens = state.NoTokens;
  plan.LeftOut = 0;
  for (const LeftOutLine& left : local.Selection.LeftOut)
    if (left.Why != LeftOut::Duplicate) ++plan.LeftOut;

  // The file's changes: a line removed or replaced (by its number), lines added at the end.
  std::map<size_t, std::string> replaced;  // "" removes the line
  std::vector<std::string> added;
  auto replaceLocal = [&](const Local& item, const std::string& line) {
    replaced[item.Reminder->Line] = line;
    const auto repeats = local.Repeats.find(item.Reminder->Line);
    if (repeats != local.Repeats.end())
      for (size_t later : repeats->second) replaced[later] = "";
  };

  // A new item's href: the collection's path as written in its address, and a name of ours.
  std::string collectionPath = collection.Address.Path;
  if (collectionPath.empty() || collectionPath.back() != '/') collectionPath += '/';
  const std::string stamp = DtStampValue(context.Now);
  auto create = [&](const Local& item) {
    const std::string uid = "orvendale-" + item.Hash + "-" + stamp;
    SyncRequest request;
    request.What = SyncRequest::Create;
    request.Href = collectionPath + uid + ".ics";
    request.Body = NewEventObject(*item.Reminder, uid, context.Now);
    request.Success =
        SyncItem{uid, request.Href, "", item.Hash, false, item.Reminder->Key, item.Reminder->Text};
    request.Line = LineText(item.Reminder->Key, item.Reminder->Text);
    plan.Requests.push_back(std::move(request));
    ++plan.Created;
  };
  // A server item the round could not read stays as it was; the token stays too, so that the
  // next round is told of it again.
  bool unread = false;
  auto readServer = [&](const std::string& href, ImportedReminder* line, bool* mapped,
                        std::string* etag, std::string* object, std::string* uid) {
    const auto it = data.find(collection.Key(href));
    if (it == data.end()) {
      unread = true;
      return false;
    }
    *mapped = LineOfEvent(it->second->CalendarData, context.ToLocal, context.ZoneUtc, line, uid);
    *etag = it->second->ETag;
    if (object != nullptr) *object = it->second->CalendarData;
    return true;
  };

  // Every day and text the file holds, or will: a second server item of one is the same line.
  std::set<std::string> present;
  for (const Local& item : local.Items) present.insert(item.Hash);
  auto addLine = [&](const std::string& hash, const ImportedReminder& line) {
    if (!present.insert(hash).second) return;
    added.push_back(LineText(line.Key, line.Text));
    ++plan.Added;
  };

  // 0. What the round leaves alone: an item outside the collection (its line stays and is never
  // sent), and a new item still on its way that an incomplete listing did not name.
  std::set<const SyncItem*> outside;
  for (const SyncItem& item : state.Items) {
    if (!collection.Key(item.Href).empty()) continue;
    outside.insert(&item);
    plan.State.Items.push_back(item);
    plan.Outside.push_back(item.Href);
    if (Local* found = local.Find(item.Hash)) found->Claimed = true;
  }
  for (const SyncItem& item : state.Sending) {
    plan.State.Sending.push_back(item);
    if (Local* found = local.Find(item.Hash)) found->Claimed = true;
  }

  // 1. What the file still holds of the state.
  std::vector<const SyncItem*> missing;
  for (const SyncItem& item : state.Items) {
    if (item.ReadOnly || outside.count(&item) > 0) continue;
    if (Local* found = local.Find(item.Hash))
      found->Claimed = true;
    else
      missing.push_back(&item);
  }

  // 2. The server's new items: one of the same day and text in the file is the same item.
  std::set<std::string> known;
  for (const SyncItem& item : state.Items) known.insert(collection.Key(item.Href));
  for (const auto& [path, response] : listed) {
    if (response->Status == 404 || known.count(path) > 0) continue;
    ImportedReminder line;
    bool mapped = false;
    std::string etag, uid;
    if (!readServer(response->Href, &line, &mapped, &etag, nullptr, &uid)) continue;
    if (!mapped) {
      plan.State.Items.push_back(SyncItem{uid, response->Href, etag, "", true, "", ""});
      ++plan.ReadOnly;
      continue;
    }
    const std::string hash = LineHash(line.Key, line.Text);
    plan.State.Items.push_back(
        SyncItem{uid, response->Href, etag, hash, false, line.Key, line.Text});
    if (Local* found = local.Find(hash)) found->Claimed = true;
    addLine(hash, line);
  }

  // 3. A line that is no longer in the file and a new one of the same day (or else of the same
  // text) are one reminder edited.
  std::map<const SyncItem*, Local*> edited;
  std::multimap<std::string, Local*> byKey, byText;  // the unclaimed lines, in file order
  for (Local& candidate : local.Items) {
    if (candidate.Claimed) continue;
    byKey.emplace(candidate.Reminder->Key, &candidate);
    byText.emplace(candidate.Reminder->Text, &candidate);
  }
  for (int pass = 0; pass < 2; ++pass) {
    const auto& index = pass == 0 ? byKey : byText;
    for (const SyncItem* item : missing) {
      if (edited.count(item) > 0) continue;
      const auto range = index.equal_range(pass == 0 ? item->Key : item->Text);
      for (auto it = range.first; it != range.second; ++it) {
        if (it->second->Claimed) continue;
        it->second->Claimed = true;
        edited[item] = it->second;
        break;
      }
    }
  }

  // 4. Each item of the state, by what each side did to it.
  for (const SyncItem& item : state.Items) {
    if (outside.count(&item) > 0) continue;
    const Side server = ServerSide(collection.Key(item.Href), item, listed, changes);
    if (item.ReadOnly) {
      if (server == Side::Gone) continue;
      SyncItem kept = item;
      if (server == Side::Changed) {
        ImportedReminder line;
        bool mapped = false;
        std::string uid;
        if (readServer(item.Href, &line, &mapped, &kept.ETag, nullptr, &uid) && mapped) {
          // Now a line can say it: it travels from here on.
          kept.ReadOnly = false;
          kept.Hash = LineHash(line.Key, line.Text);
          kept.Key = line.Key;
          kept.Text = line.Text;
          addLine(kept.Hash, line);
        }
      }
      if (kept.ReadOnly) ++plan.ReadOnly;
      plan.State.Items.push_back(kept);
      continue;
    }
    Local* here = local.Find(item.Hash);
    const auto edit = edited.find(&item);
    Local* now = edit != edited.end() ? edit->second : nullptr;

    ImportedReminder theirs;
    bool mapped = false;
    std::string etag = item.ETag, object, uid;
    if (server == Side::Changed || (here == nullptr && server == Side::Same)) {
      if (!readServer(item.Href, &theirs, &mapped, &etag, &object, &uid)) {
        plan.State.Items.push_back(item);
        continue;
      }
    }
    const std::string theirHash = mapped ? LineHash(theirs.Key, theirs.Text) : "";
    // The server's change that says the same line is none (an ETag renewed, our own write).
    const bool serverChanged = server == Side::Changed && theirHash != item.Hash;

    if (server == Side::Gone) {
      if (here != nullptr) {
        replaceLocal(*here, "");
        ++plan.Removed;
      } else if (now != nullptr) {
        create(*now);  // changed here, deleted there: the change wins
      }
      continue;
    }
    if (!serverChanged) {
      SyncItem kept = item;
      kept.ETag = etag;
      if (here != nullptr) {
        plan.State.Items.push_back(kept);
      } else if (now != nullptr) {
        SyncRequest request;
        request.What = SyncRequest::Update;
        request.Href = item.Href;
        request.ETag = etag;
        request.Body = EditedEventObject(object, *now->Reminder);
        request.Success = kept;
        request.Success.Hash = now->Hash;
        request.Success.Key = now->Reminder->Key;
        request.Success.Text = now->Reminder->Text;
        request.Failure = kept;
        request.Line = LineText(now->Reminder->Key, now->Reminder->Text);
        plan.Requests.push_back(std::move(request));
        ++plan.Updated;
      } else {
        SyncRequest request;
        request.What = SyncRequest::Delete;
        request.Href = item.Href;
        request.ETag = etag;
        request.Failure = kept;
        request.Line = LineText(theirs.Key, theirs.Text);
        plan.Requests.push_back(std::move(request));
        ++plan.Deleted;
      }
      continue;
    }
    // The server changed it.
    SyncItem kept{item.Uid, item.Href, etag, theirHash, !mapped, theirs.Key, theirs.Text};
    plan.State.Items.push_back(kept);
    if (!mapped) ++plan.ReadOnly;
    const std::string theirLine = mapped ? LineText(theirs.Key, theirs.Text) : "";
    if (here != nullptr) {
      replaceLocal(*here, theirLine);
      if (mapped)
        ++plan.Changed;
      else
        ++plan.Removed;
    } else if (now != nullptr) {
      if (now->Hash == theirHash) continue;  // both made the same change
      // Both changed it: both texts are kept, the server's here as a line, ours there as an event.
      if (mapped) addLine(theirHash, theirs);
      create(*now);
      plan.Conflicts.push_back(LineText(now->Reminder->Key, now->Reminder->Text) +
                               (mapped ? " here, " + theirLine + " on the server"
                                       : " here; the server's event is shown read-only"));
    } else if (mapped) {
      addLine(theirHash, theirs);  // deleted here, changed there: the change wins
    }
  }

  // 5. The file's new reminders go to the server.
  for (Local& item : local.Items)
    if (!item.Claimed) create(item);

  if (unread) plan.State.Token = state.Token;
  // An incomplete listing's token would skip what it left out.
  if (changes.Incomplete) plan.State.Token = changes.Full ? "" : state.Token;

  // The new file: lines kept byte for byte, the changed ones in the file's encoding.
  if (!replaced.empty() || !added.empty()) {
    const ReminderLines* source = &lines;
    ReminderLines converted;
    bool utf8 = IsUtf8(lines.Encoding());
    auto inFile = [&](const std::string& text, bool* lost) {
      return utf8 ? text : context.ToCodePageText(text, lost);
    };
    bool lost = false;
    for (const auto& [line, text] : replaced) inFile(text, &lost);
    for (const std::string& text : added) inFile(text, &lost);
    if (lost) {
      // No letter is stored as "?": the file becomes UTF-8, as an import makes it.
      converted.Assign(CodePageFileAsUtf8(lines.Bytes(), context.FromCodePageText));
      source = &converted;
      utf8 = true;
    }
    LineEdits edits;
    for (const auto& [line, text] : replaced)
      if (line >= 1) edits.Changed[line - 1] = text.empty() ? text : inFile(text, &lost);
    for (const std::string& text : added) edits.Added.push_back(inFile(text, &lost));
    std::string out = FileBytesOf(*source, edits);
    plan.FileChanged = out != lines.Bytes();
    plan.Bytes = std::move(out);
  }
  return plan;
}

SyncState SettleRound(const RoundPlan& plan, const std::vector<RequestAnswer>& answers) {
  SyncState state = plan.State;
  for (size_t i = 0; i < plan.Requests.size(); ++i) {
    const SyncRequest& request = plan.Requests[i];
    const RequestAnswer answer = i < answers.size() ? answers[i] : RequestAnswer();
    const bool ok = answer.Status >= 200 && answer.Status < 300;
    // A delete of what is gone already is done.
    const bool gone = request.What == SyncRequest::Delete && answer.Status == 404;
    if (ok || gone) {
      if (request.What == SyncRequest::Delete) continue;
      SyncItem item = request.Success;
      item.ETag = answer.ETag;
      state.Items.push_back(item);
    } else if (request.What == SyncRequest::Create) {
      // Without a yes the server may hold it or not (the answer lost, a timeout after it was
      // stored): the next round's listing tells.
      state.Sending.push_back(request.Success);
    } else if (!request.Failure.Uid.empty() || !request.Failure.Href.empty()) {
      state.Items.push_back(request.Failure);
    }
  }
  return state;
}

SyncState StateWhileSending(const RoundPlan& plan) {
  return SettleRound(plan, {});
}

bool DeletionsHeldBack(const RoundPlan& plan, const SyncState& before) {
  int synced = 0;
  for (const SyncItem& item : before.Items)
    if (!item.ReadOnly) ++synced;
  return plan.Removed >= DeletionsAskedAbout && plan.Removed * 2 > synced;
}

bool OnlyOwnChanges(const RoundPlan& plan, const std::vector<RequestAnswer>& answers,
                    const ServerChanges& report, const std::string& collectionUrl) {
  if (report.Incomplete || !report.Outside.empty()) return false;
  const Collection collection(collectionUrl);
  struct Write {
    bool Deleted;
    std::string ETag;
  };
  std::map<std::string, Write> ours;
  for (size_t i = 0; i < plan.Requests.size() && i < answers.size(); ++i) {
    const SyncRequest& request = plan.Requests[i];
    const int status = answers[i].Status;
    const bool deleted = request.What == SyncRequest::Delete;
    if ((status >= 200 && status < 300) || (deleted && status == 404))
      ours[collection.Key(request.Href)] = Write{deleted, answers[i].ETag};
  }
  for (const DavResponse& r : report.Items) {
    const auto it = ours.find(collection.Key(r.Href));
    if (it == ours.end()) return false;  // someone else's change
    if (it->second.Deleted
            ? r.Status != 404
            : r.Status == 404 || it->second.ETag.empty() || r.ETag != it->second.ETag)
      return false;
  }
  return true;
}

std::string RoundSummary(const RoundPlan& plan) {
  std::vector<std::string> parts;
  auto count = [&](int n, const char* what) {
    if (n > 0) parts.push_back(std::to_string(n) + " " + what);
  };
  count(plan.Added, "added here");
  count(plan.Changed, "changed here");
  count(plan.Removed, "removed here");
  count(plan.Created, "sent to the server");
  count(plan.Updated, "changed on the server");
  count(plan.Deleted, "deleted on the server");
  count(static_cast<int>(plan.Conflicts.size()),
        plan.Conflicts.size() == 1 ? "conflict, both kept" : "conflicts, both kept");
  if (parts.empty()) return "nothing changed";
  std::string text;
  for (size_t i = 0; i < parts.size(); ++i) text += (i > 0 ? ", " : "") + parts[i];
  return text;
}
