// The dialog that makes a new shortcut in a folder: the user picks or types
// a target (a path or a URL) and a name; the link is written with
// CreateShellLink.
#pragma once

#include <QString>
#include <functional>

class QWidget;

// Modal; answers the path of the shortcut made, empty when cancelled or failed.
QString ShowCreateLinkDialog(QWidget *owner, const QString &destFolder);

// Tests answer the dialog: given the destination folder, the function sets
// target and name and answers whether OK was pressed.
using TCreateLinkDialogScript = std::function<bool(const QString &destFolder, QString &target, QString &name)>;
void SetCreateLinkDialogScriptForTests(TCreateLinkDialogScript script);
