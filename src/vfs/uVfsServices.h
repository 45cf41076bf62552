// Start-up wiring of the virtual file systems: the archive panel model's
// factory for the panel controllers. Called once by the program's start-up,
// before the first panel exists.
#pragma once

void InstallVirtualFileSystems();
