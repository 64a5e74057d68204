#include "net/Credentials.h"

#include <windows.h>

#include <wincred.h>

#include "core/CalDav.h"
#include "store/CodePage.h"

namespace {

std::wstring OldCredentialName(const std::string& calendar) {
  return L"Orvendale calendar " + WideOfUtf8(calendar);
}

// The credential's password, its copy in the system's buffer wiped before it is freed.
bool Load(const std::wstring& name, std::string* user, SecretText* password) {
  PCREDENTIALW credential = nullptr;
  if (!CredReadW(name.c_str(), CRED_TYPE_GENERIC, 0, &credential)) return false;
  password->Assign(reinterpret_cast<const char*>(credential->CredentialBlob),
                   credential->CredentialBlobSize);
  if (credential->CredentialBlob != nullptr)
    SecureZeroMemory(credential->CredentialBlob, credential->CredentialBlobSize);
  *user = credential->UserName != nullptr ? Utf8OfWide(credential->UserName) : std::string();
  CredFree(credential);
  return true;
}

std::string OriginOf(const std::string& url) {
  WebAddress address;
  std::string why;
  return ReadWebAddress(url, &address, &why) ? address.Origin() : std::string();
}

}  // namespace

std::wstring CredentialName(const std::string& origin, const std::string& user) {
  // An origin holds no blank: the last " at " parts the two however the user is spelled.
  return L"Orvendale: " + WideOfUtf8(user) + L" at " + WideOfUtf8(origin);
}

bool SaveServerPassword(const std::string& origin, const std::string& user,
                        const SecretText& password, std::string* error) {
  const std::wstring name = CredentialName(origin, user);
  std::wstring userName = WideOfUtf8(user);
  // The password as UTF-8 bytes: what Basic authentication sends. The store copies it.
  SecretText secret;
  secret.Assign(password);
  CREDENTIALW credential = {};
  credential.Type = CRED_TYPE_GENERIC;
  credential.TargetName = const_cast<wchar_t*>(name.c_str());
  credential.CredentialBlobSize = static_cast<DWORD>(secret.Get().size());
  credential.CredentialBlob =
      secret.Empty() ? nullptr : reinterpret_cast<BYTE*>(const_cast<char*>(secret.Get().data()));
  credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
  credential.UserName = const_cast<wchar_t*>(userName.c_str());
  const bool saved = CredWriteW(&credential, 0) != FALSE;
  if (!saved)
    *error = "the credential store refused it (error " + std::to_string(GetLastError()) + ")";
  return saved;
}

bool LoadServerPassword(const std::string& origin, const std::string& user, SecretText* password) {
  std::string kept;
  return Load(CredentialName(origin, user), &kept, password);
}

void ForgetOldCalendarPassword(const std::string& calendar) {
  CredDeleteW(OldCredentialName(calendar).c_str(), CRED_TYPE_GENERIC, 0);
}

void FindLogin(const SyncCalendar& calendar, const SyncState& last, bool carryOver,
               SyncLogin* login) {
  login->User = calendar.User;
  login->Password.Wipe();
  login->Problem.clear();
  login->Note.clear();
  const std::string origin = OriginOf(calendar.Url);
  if (origin.empty()) return;  // the round refuses the address itself
  if (LoadServerPassword(origin, calendar.User, &login->Password)) return;
  const std::string lastOrigin = OriginOf(last.Collection);
  const bool syncedHere = last.LastRound != 0 && lastOrigin == origin;
  std::string oldUser;
  SecretText old;
  if (Load(OldCredentialName(calendar.Name), &oldUser, &old)) {
    if (syncedHere && oldUser == calendar.User) {
      login->Password.Assign(old);
      if (!carryOver) return;
      std::string error;
      if (SaveServerPassword(origin, calendar.User, old, &error)) {
        ForgetOldCalendarPassword(calendar.Name);
        login->Note = "the password an earlier version kept for " + calendar.Name +
                      " is now kept for " + origin + " alone";
      }
      return;
    }
    login->Problem = "the password an earlier version kept for " + calendar.Name +
                     " is not sent to " + origin +
                     ", which it is not known to be for: orvendale-events login " + calendar.Name +
                     " gives it for this server";
    return;
  }
  SecretText before;
  if (!lastOrigin.empty() && lastOrigin != origin &&
      LoadServerPassword(lastOrigin, calendar.User, &before))
    login->Problem = "sync= now names " + origin + ", the password was given for " + lastOrigin +
                     ": orvendale-events login " + calendar.Name + " gives it for this server";
}
