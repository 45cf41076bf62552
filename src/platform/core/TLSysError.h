// The system's text for an errno value, thread-safe.
#pragma once

#include <QString>

QString SysErrorText(int errorCode);
