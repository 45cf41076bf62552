// The one executable of Trovelander. The first argument picks the process
// role; until the main window exists, every role starts, sets up its language
// and ends cleanly.
#include "platform/lang/TLLanguage.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Trovelander"));
    QApplication::setApplicationVersion(QStringLiteral(TROVE_VERSION));
    TLSetLanguage(TLChooseStartupLanguageID(QString(), 0), QApplication::applicationDirPath() + QStringLiteral("/Lang"));
    return 0;
}
