// A sync calendar's password in the Windows credential store (a generic credential named after the
// calendar), never in a file: written by `orvendale-events login`, read by each round.
#pragma once

#include <string>

// The credential's name: "Orvendale calendar NAME".
std::wstring CredentialName(const std::string& calendar);
// Keeps the user and password for the calendar; false with the system's reason.
bool SaveCalendarPassword(const std::string& calendar, const std::string& user,
                          const std::string& password, std::string* error);
// The password kept for the calendar; false when there is none.
bool LoadCalendarPassword(const std::string& calendar, std::string* user, std::string* password);
