// The code view's document as a stand-alone XHTML page: one CSS class per
// style used, the text escaped, UTF-8, titled with the file name.
#pragma once

#include <QByteArray>
#include <QString>

class QsciScintillaBase;

// The editor's whole document (styled first) as the page's bytes.
QByteArray SciExportHTML(QsciScintillaBase *Editor, const QString &Title);
