// The commands of orvendale-events. Each takes the arguments after its name and returns the exit
// status: 0 all done, 1 done with something to say (found, left out, skipped), 2 failed.
#pragma once

#include <string>
#include <vector>

extern const char CheckUsage[];
extern const char ExportUsage[];
extern const char ImportUsage[];
extern const char SubscribeUsage[];
extern const char UnsubscribeUsage[];
extern const char CalendarsUsage[];
extern const char LoginUsage[];
extern const char SyncUsage[];

int CheckCommand(const std::vector<std::string>& args);
int ExportCommand(const std::vector<std::string>& args);
int ImportCommand(const std::vector<std::string>& args);
int SubscribeCommand(const std::vector<std::string>& args);
int UnsubscribeCommand(const std::vector<std::string>& args);
int CalendarsCommand(const std::vector<std::string>& args);
int LoginCommand(const std::vector<std::string>& args);
int SyncCommand(const std::vector<std::string>& args);

// Reads a file a command was given; when it cannot, says so on standard error and returns false.
bool ReadGivenFile(const std::string& path, std::string* bytes);
