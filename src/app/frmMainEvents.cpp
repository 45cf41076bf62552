// Placeholder so dependents build before this part lands.
#include "app/frmMain.h"

void TfrmMainGui::AppEventsIdle(bool &) {}
void TfrmMainGui::AppEventsActivate() {}
void TfrmMainGui::ApplicationEvents1Deactivate() {}
void TfrmMainGui::AppEventsException(QObject *, const QString &, const QString &) {}
void TfrmMainGui::FrameOnFocusLastFor500msOnListView(QObject *, uint32_t) {}
void TfrmMainGui::CreateEventHooks() {}
