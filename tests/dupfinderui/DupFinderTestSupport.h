// The duplicate finder window offscreen on real folders: a fixture with its
// own settings folder, per-user data folder and home, the window made and
// driven through its controls, and waits on the window's own states.
#pragma once

#include "MessageApiDouble.h"
#include "TestSupport.h"

#include "dupfinderui/formDupFinder.h"
#include "settings/TLSettingsGeneral.h"
#include "settings/TrovelanderSetting.h"

#include <QAction>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace dupfindertest {

// Writes a file, making its folders first.
inline bool Put(const QString &path, const QByteArray &content)
{
    return QDir().mkpath(QFileInfo(path).absolutePath()) && testsupport::WriteFile(path, content);
}

class DupFinderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TrovelanderSetting::InitGlobalVariables();
        ASSERT_TRUE(FTmp.isValid());
        Root = FTmp.path();
        FSavedFolder = TrovelanderSetting::TLIniFolderPath;
        FSavedFile = TrovelanderSetting::TLIniFilePath;
        FSavedData = TrovelanderSetting::TLAppDataPath;
        TrovelanderSetting::TLIniFolderPath = Root + QStringLiteral("/ini/");
        TrovelanderSetting::TLIniFilePath = TrovelanderSetting::TLIniFolderPath + QStringLiteral("Trovelander.ini");
        TrovelanderSetting::TLAppDataPath = Root + QStringLiteral("/data/");
        ASSERT_TRUE(QDir().mkpath(TrovelanderSetting::TLIniFolderPath));
        FHome = std::make_unique<testsupport::TScopedXdgHome>(Root + QStringLiteral("/home"));
        W = Root + QStringLiteral("/w");
        ASSERT_TRUE(QDir().mkpath(W));
        // Numbers show with the separator of this locale.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    void TearDown() override
    {
        Form.reset();
        QLocale::setDefault(FSavedLocale);
        FHome.reset();
        TrovelanderSetting::TLIniFolderPath = FSavedFolder;
        TrovelanderSetting::TLIniFilePath = FSavedFile;
        TrovelanderSetting::TLAppDataPath = FSavedData;
    }

    TformDupFinder &Open(const QStringList &args)
    {
        Form = std::make_unique<TformDupFinder>(args);
        Form->OnBeep = [this] { ++Beeps; };
        Form->OnOpenUrl = [](const QUrl &) {};
        Form->OnStartDetached = [this](const QString &p, const QStringList &a, const QString &folder) {
            Starts.push_back({p, a, folder});
            return true;
        };
        Form->show();
        return *Form;
    }
    TformDupFinder &OpenOn(const QString &folder)
    {
        return Open({QStringLiteral("trovelander"), QStringLiteral("-TLDupFinder"), folder});
    }

    template <class T> T *Find(const char *name) const
    {
        T *w = Form->findChild<T *>(QLatin1String(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QAction *Item(const char *name) const { return Find<QAction>(name); }

    // Clicks Scan and waits until the scan has ended (the show items are
    // usable again), or the window is idle again.
    bool ScanToEnd()
    {
        Find<QPushButton>("btnScan")->click();
        return QTest::qWaitFor([this] { return Item("itShowDupsContent")->isEnabled() || !Form->DuplicateFinder(); },
                               60000);
    }
    // Starts a listing through its show item and waits for its end.
    bool ListToEnd(const char *item)
    {
        Item(item)->trigger();
        return QTest::qWaitFor([this] { return Item("itShowDupsContent")->isEnabled(); }, 60000);
    }

    // The groups of the tree as their items' full paths, in tree order.
    std::vector<QStringList> TreeGroups() const
    {
        std::vector<QStringList> out;
        for (int g = 0; g < Form->VTV->topLevelItemCount(); ++g) {
            QStringList paths;
            for (int i = 0; i < Form->VTV->topLevelItem(g)->childCount(); ++i)
                paths << Form->VTV->topLevelItem(g)->child(i)->text(5);
            out.push_back(paths);
        }
        return out;
    }

    static QString Md5(const QByteArray &data)
    {
        return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex());
    }

    struct TStart
    {
        QString Program;
        QStringList Arguments;
        QString Folder;
    };

    QString Root, W;
    std::unique_ptr<TformDupFinder> Form;
    testsupport::TMessageApiDouble Dlg;
    int Beeps = 0;
    std::vector<TStart> Starts;

private:
    QTemporaryDir FTmp;
    QString FSavedFolder, FSavedFile, FSavedData;
    QLocale FSavedLocale;
    std::unique_ptr<testsupport::TScopedXdgHome> FHome;
};

} // namespace dupfindertest
