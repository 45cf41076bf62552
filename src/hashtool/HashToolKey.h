// Where the hash tool keeps the user's own VirusTotal API key: a file of
// its own beside the main ini, readable by the user only, so the secret
// never stands in the shared settings file with everything else.
#pragma once

#include <QString>

// The user-only ini holding [HashTool] VirusTotalAPIKey.
QString HashToolKeyIniPath();
// The stored key; empty when none (or the file cannot be read).
QString ReadVTAPIKey();
// Stores the key (an empty key removes it) through the ini engine's
// write-back, mode 0600; false when it could not be written.
bool WriteVTAPIKey(const QString &key);
