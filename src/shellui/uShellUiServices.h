// Wires the shell UI services into the foundation's hooks (verbs other than
// "open" started from an item-ID list, the properties window). Called once at
// program start and by tests that need them.
#pragma once

void InstallShellUiServices();
