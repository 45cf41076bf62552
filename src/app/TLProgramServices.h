// What every process role plugs together before its first window: each layer
// offers a hook for what only a higher layer can do (show a box, draw an
// icon, start the copy engine), and the program itself connects them here.
#pragma once

// Connects the layers: the context-menu verbs and the properties window, the
// copy engine, the error box of failed starts, the skin files found by the
// settings, the tooltip window and the icons of the "New" entries. Called
// once, after the application object and the settings locations exist.
void InstallProgramServices();

// The end of an operation carried on with administrator rights re-reads the
// main window's panes (frmMainElevation.cpp). Installed by the main-window
// role alone: it reaches the main window's code, which the processes of the
// other roles must not link.
void InstallElevatedOperationRefresh();

// The main-window role, before its window is built: what its first paint needs
// and its construction does not (the icon theme's folders, the MIME database)
// loads on a worker meanwhile. The first use of either waits for that worker
// rather than loading it again; without a worker it loads on first use.
void StartMainWindowPreloads();
