// The floor of the start-up benchmark: the least a Qt Widgets program does to
// show two folders' names side by side. It takes the same "-TLLeft <folder>
// -TLRight <folder>" arguments and reports its first frame with rows in both
// lists through the same variables and the same watcher as the main window.
#include "app/TLFirstPaintReport.h"

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QListView>
#include <QStringListModel>
#include <QWidget>

int main(int argc, char **argv)
{
    const TLFirstPaintRequest request = TLFirstPaintRequestOfProcess();
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    auto folderAfter = [&](const char *switchName) {
        const qsizetype at = args.indexOf(QLatin1String(switchName));
        return at >= 0 && at + 1 < args.size() ? args[at + 1] : QDir::homePath();
    };

    QWidget window;
    window.setWindowTitle(QStringLiteral("First paint peer"));
    auto *layout = new QHBoxLayout(&window);
    std::vector<TLFirstPaintSide> sides;
    for (const char *name : {"-TLLeft", "-TLRight"}) {
        auto *view = new QListView(&window);
        auto *model = new QStringListModel(
            QDir(folderAfter(name)).entryList(QDir::AllEntries | QDir::NoDot, QDir::DirsFirst | QDir::Name), view);
        view->setModel(model);
        view->setUniformItemSizes(true);
        layout->addWidget(view);
        sides.push_back({{view->viewport()}, [model] { return int32_t(model->rowCount()); }});
    }
    window.resize(1180, 700);
    if (request.Wanted())
        (new TTLFirstPaintWatcher(request, std::move(sides), &window))->NoteShowing();
    window.show();
    return QApplication::exec();
}
