// The application's title: what a dialog without a title of its own shows,
// and what names the program in messages. It is kept here rather than in
// Qt's application display name because Qt appends that name to every
// window's title: the main window's caption may carry more than the title
// (" (Admin instance)"), and dialogs' titles were cut short by the suffix.
#pragma once

#include <QString>

// The title set for this process; Qt's display name where none was set (the
// processes whose windows are named after their file or role).
QString TLApplicationTitle();
// Sets the title and stops Qt from appending a name to window titles, so each
// window shows the caption it was given.
void SetTLApplicationTitle(const QString &title);
