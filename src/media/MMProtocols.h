// Tells a streaming address from a file path.
#pragma once

#include <QString>

// True when the text before the first ":" is one of the streaming schemes
// (exact letter case).
bool IsMMProtocol(const QString &Path);
