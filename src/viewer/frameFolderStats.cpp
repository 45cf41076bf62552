#include "viewer/frameFolderStats.h"

#include "platform/lang/TLLanguage.h"
#include "ui/TLLanguageController.h"

#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

TframeFolderStats::TframeFolderStats(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frameFolderStats1"));
    auto *lay = new QVBoxLayout(this);
    auto *top = new QHBoxLayout();
    lblFolderHeader = new QLabel(this);
    lblFolderHeader->setObjectName(QStringLiteral("lblFolderHeader"));
    lblFolderHeader->setTextFormat(Qt::PlainText);
    QFont f = lblFolderHeader->font();
    f.setBold(true);
    lblFolderHeader->setFont(f);
    top->addWidget(lblFolderHeader, 1);
    btnDetach = new QPushButton(TLText("TLViewFolderStatsDetach"), this);
    btnDetach->setObjectName(QStringLiteral("btnDetach"));
    btnClose = new QPushButton(TLText("TLViewFolderStatsClose"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    // The viewer process shows them only while it is embedded.
    btnDetach->hide();
    btnClose->hide();
    top->addWidget(btnDetach);
    top->addWidget(btnClose);
    lay->addLayout(top);
    lblNotice = new QLabel(TLText("TLViewFolderStatsNotice"), this);
    lblNotice->setObjectName(QStringLiteral("lblNotice"));
    lblNotice->setWordWrap(true);
    lblNotice->setAlignment(Qt::AlignCenter);
    lay->addWidget(lblNotice, 1);
    auto *lang = new TTLLanguageController(this);
    lang->AddProperty(btnDetach, "text", QStringLiteral("TLViewFolderStatsDetach"));
    lang->AddProperty(btnClose, "text", QStringLiteral("TLViewFolderStatsClose"));
    lang->AddProperty(lblNotice, "text", QStringLiteral("TLViewFolderStatsNotice"));
}

void TframeFolderStats::SetFolderToScan(const QString &Folder)
{
    if (Folder == FFolderToScan)
        return;
    FFolderToScan = Folder;
    QString header;
    if (Folder.startsWith(QLatin1String("::{")))
        header = Folder; // a shell item has no path; its parsing name is all we hold
    else {
        const QString clean = QDir::cleanPath(Folder);
        const QString name = QFileInfo(clean).fileName();
        header =
            name.isEmpty() ? clean : name + QStringLiteral("  (") + QDir::toNativeSeparators(clean) + QLatin1Char(')');
    }
    lblFolderHeader->setText(header);
}

void TframeFolderStats::ApplyTextScale(int32_t OldPercent, int32_t NewPercent)
{
    if (OldPercent == NewPercent || OldPercent <= 0)
        return;
    for (QWidget *w : {static_cast<QWidget *>(lblFolderHeader), static_cast<QWidget *>(lblNotice)}) {
        QFont f = w->font();
        if (f.pointSizeF() > 0) {
            f.setPointSizeF(f.pointSizeF() * NewPercent / OldPercent);
            w->setFont(f);
        }
    }
}

void TframeFolderStats::RefreshStatsSkin()
{
    // The charts and indicators come with the statistics; the header and
    // notice follow the palette on their own.
    update();
}
