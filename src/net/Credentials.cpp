#include "net/Credentials.h"

#include <windows.h>

#include <wincred.h>

#include "store/CodePage.h"

std::wstring CredentialName(const std::string& calendar) {
  return L"Orvendale calendar " + WideOfUtf8(calendar);
}

bool SaveCalendarPassword(const std::string& calendar, const std::string& user,
                          const std::string& password, std::string* error) {
  const std::wstring name = CredentialName(calendar);
  std::wstring userName = WideOfUtf8(user);
  // The password as UTF-8 bytes: what Basic authentication sends.
  std::string secret = password;
  CREDENTIALW credential = {};
  credential.Type = CRED_TYPE_GENERIC;
  credential.TargetName = const_cast<wchar_t*>(name.c_str());
  credential.CredentialBlobSize = static_cast<DWORD>(secret.size());
  credential.CredentialBlob = reinterpret_cast<BYTE*>(secret.empty() ? nullptr : &secret[0]);
  credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
  credential.UserName = const_cast<wchar_t*>(userName.c_str());
  const bool saved = CredWriteW(&credential, 0) != FALSE;
  SecureZeroMemory(secret.empty() ? nullptr : &secret[0], secret.size());
  if (!saved)
    *error = "the credential store refused it (error " + std::to_string(GetLastError()) + ")";
  return saved;
}

bool LoadCalendarPassword(const std::string& calendar, std::string* user, std::string* password) {
  PCREDENTIALW credential = nullptr;
  if (!CredReadW(CredentialName(calendar).c_str(), CRED_TYPE_GENERIC, 0, &credential)) return false;
  password->assign(reinterpret_cast<const char*>(credential->CredentialBlob),
                   credential->CredentialBlobSize);
  *user = credential->UserName != nullptr ? Utf8OfWide(credential->UserName) : std::string();
  CredFree(credential);
  return true;
}
