#include "vfs/uVfsServices.h"

void InstallVirtualFileSystems() {}
