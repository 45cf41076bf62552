// What every process role plugs together before its first window: each layer
// offers a hook for what only a higher layer can do (show a box, draw an
// icon, start the copy engine), and the program itself connects them here.
#pragma once

// Connects the layers: the context-menu verbs and the properties window, the
// copy engine, the error box of failed starts, the skin files found by the
// settings, the tooltip window and the icons of the "New" entries. Called
// once, after the application object and the settings locations exist.
void InstallProgramServices();
