// The floor of the start-up benchmarks: the least a Qt Widgets program does to
// show two folders' names side by side ("-TLLeft <folder> -TLRight <folder>",
// as the file manager takes them) or a text file ("-TLViewer <file>", as the
// viewer takes it). It reports its first frame with rows through the same
// variables and the same watcher as the program.
#include "app/TLFirstPaintReport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QListView>
#include <QPlainTextEdit>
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
    if (args.value(1) == QLatin1String("-TLViewer")) {
        auto *text = new QPlainTextEdit(&window);
        text->setReadOnly(true);
        QFile file(args.value(2));
        if (file.open(QIODevice::ReadOnly))
            text->setPlainText(QString::fromUtf8(file.readAll()));
        layout->addWidget(text);
        sides.push_back({{text->viewport()}, [text] { return int32_t(text->toPlainText().isEmpty() ? 0 : 1); }});
    } else {
        for (const char *name : {"-TLLeft", "-TLRight"}) {
            auto *view = new QListView(&window);
            auto *model = new QStringListModel(
                QDir(folderAfter(name)).entryList(QDir::AllEntries | QDir::NoDot, QDir::DirsFirst | QDir::Name), view);
            view->setModel(model);
            view->setUniformItemSizes(true);
            layout->addWidget(view);
            sides.push_back({{view->viewport()}, [model] { return int32_t(model->rowCount()); }});
        }
    }
    window.resize(1180, 700);
    if (request.Wanted())
        (new TTLFirstPaintWatcher(request, std::move(sides), &window))->NoteShowing();
    window.show();
    return QApplication::exec();
}
