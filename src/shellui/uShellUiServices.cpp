#include "shellui/uShellUiServices.h"
void InstallShellUiServices() {}
