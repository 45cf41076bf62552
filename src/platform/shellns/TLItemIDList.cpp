#include "platform/shellns/TLItemIDList.h"
// (implementation in progress)
