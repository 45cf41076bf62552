// The map settings in section "Maps" of the main ini and the dialog that
// edits them.
#include <gtest/gtest.h>

#include "../support/MessageApiDouble.h"
#include "../support/TestSupport.h"
#include "ViewerFrameFixture.h"
#include "platform/ini/TLIniFile.h"
#include "settings/TrovelanderSetting.h"
#include "viewer/frmViewer.h"
#include "viewer/frmViewerIni.h"
#include "viewer/maps/TLMapsSettings.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include <sys/stat.h>

namespace {

// The settings and their dialog need no frame; the one test that clicks the
// frame's button makes its own.
class MapsSettingsTest : public ViewerFrameFixture
{
protected:
    // Tells the base fixture that the test makes the frame itself.
    MapsSettingsTest() : ViewerFrameFixture(kFrameByTest) {}
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ViewerFrameFixture::SetUp());
        // The map settings are process-wide and loaded once, so values from an earlier test would
        // otherwise stay in force.
        ResetMapsParamsForTests();
        // A form left from before would keep its old edits and list. Deleting a null pointer does
        // nothing, so the first test needs no check.
        delete formMapsSettings;
    }
    void TearDown() override
    {
        delete formMapsSettings;
        // The shower may capture a test's local variables, which are gone by now, so it must not
        // stay installed.
        SetMapsSettingsShower(nullptr);
        ResetMapsParamsForTests();
        ViewerFrameFixture::TearDown();
    }
    void WriteIni(const QByteArray &text)
    {
        ASSERT_TRUE(testsupport::WriteFile(TrovelanderSetting::TLIniFilePath, text));
    }
    QStringList ListItems(TformMapsSettings *f) const
    {
        QStringList items;
        for (int i = 0; i < f->cboMapProviders->count(); ++i)
            items << f->cboMapProviders->itemText(i);
        return items;
    }
    // Finds an edit by its object name, "Edit_" plus the ini key. The result is null for a service
    // that has no edit, which the tests use as a check.
    QLineEdit *Edit(TformMapsSettings *f, const char *iniKey) const
    {
        return f->findChild<QLineEdit *>(QStringLiteral("Edit_") + QLatin1String(iniKey));
    }
    // Leaving an edit: what the user's tab away does.
    void LeaveEdit(QLineEdit *e)
    {
        // sendEvent delivers at once, so the event can live on the stack and the form has reacted
        // by the time this returns.
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QCoreApplication::sendEvent(e, &out);
    }

};

// Services 0 to 4 are accepted and anything else reads as 0; zoom 0 and 17 are kept, while 18, 20
// and -1 read as 12. Text that is no number gets the same defaults, and "0x2" is read as
// hexadecimal 2.
TEST_F(MapsSettingsTest, IniValuesAndRanges)
{
    struct Row
    {
        // A null Service leaves both lines out of the ini, so that row checks the defaults for
        // missing entries.
        const char *Service, *Zoom;
        uint32_t ExpService, ExpZoom;
    };
    const Row rows[] = {
        {nullptr, nullptr, 0, 12}, {"3", "17", 3, 17},  {"4", "0", 4, 0},   {"7", "20", 0, 12},
        {"-1", "-1", 0, 12},       {"abc", "x", 0, 12}, {"5", "18", 0, 12}, {"0x2", "5", 2, 5},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.Service ? r.Service : "(none)");
        QByteArray ini = "[Maps]\nHEREMaps=here-key\nGoogleMaps= g key \n";
        if (r.Service)
            ini += QByteArray("StaticMapsService=") + r.Service + "\nStaticMapsZoom=" + r.Zoom + "\n";
        WriteIni(ini);
        // Without this, GetMapsParams would keep the first row's values and ignore the file just
        // written.
        ResetMapsParamsForTests();
        GetMapsParams();
        EXPECT_TRUE(MapsParamLoaded);
        EXPECT_EQ(StaticMapsService, r.ExpService);
        EXPECT_EQ(StaticMapsZoom, r.ExpZoom);
        EXPECT_EQ(StaticMapsApiKey(kMapServiceHERE), QStringLiteral("here-key"));
        // OpenStreetMap has no key, and Azure has none in this ini; both read as an empty string.
        EXPECT_EQ(StaticMapsApiKey(kMapServiceOSM), QString());
        EXPECT_EQ(StaticMapsApiKey(kMapServiceAzure), QString());
    }
}

// Follows the settings from defaults through a reload to the written file. The order matters: the
// file is written only after the first load, to show that the loaded values stay until they are
// reset.
TEST_F(MapsSettingsTest, LoadedOncePerProcessAndWrittenWhole)
{
    // No ini at all gives the defaults.
    GetMapsParams();
    EXPECT_EQ(StaticMapsService, 0u);
    EXPECT_EQ(StaticMapsZoom, 12u);

    // Written by another process after the first load: not seen.
    WriteIni("[Maps]\nStaticMapsService=1\nStaticMapsZoom=20\n[Other]\nKeep=1\n");
    GetMapsParams();
    EXPECT_EQ(StaticMapsService, 0u);

    ResetMapsParamsForTests();
    GetMapsParams();
    EXPECT_EQ(StaticMapsService, 1u);
    EXPECT_EQ(StaticMapsZoom, 12u); // 20 reads as 12 ...
    StaticMapsProviderAPIKeys[kMapServiceGoogle] = QStringLiteral("gk");
    ASSERT_TRUE(SetMapsParams());
    TMemIniFile ini(TrovelanderSetting::TLIniFilePath);
    // The corrected zoom is what gets stored, so saving replaces the 20 in the file with 12.
    EXPECT_EQ(ini.ReadString(QStringLiteral("Maps"), QStringLiteral("StaticMapsZoom"), {}), QStringLiteral("12"));
    // The section is written in service order, with a line for each service even if its key is
    // empty or it needs none.
    EXPECT_EQ(ini.ReadSection(QStringLiteral("Maps")),
              QStringList({QStringLiteral("StaticMapsService"), QStringLiteral("StaticMapsZoom"),
                           QStringLiteral("OpenStreetMaps"), QStringLiteral("YandexMaps"), QStringLiteral("HEREMaps"),
                           QStringLiteral("BingMaps"), QStringLiteral("GoogleMaps")}));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Maps"), QStringLiteral("GoogleMaps"), {}), QStringLiteral("gk"));
    // Saving rewrites the Maps section and has to leave other sections alone.
    EXPECT_EQ(ini.ReadString(QStringLiteral("Other"), QStringLiteral("Keep"), {}), QStringLiteral("1"));
    // The file holds API keys: its owner alone may read it.
    struct stat st
    {
    };
    ASSERT_EQ(::stat(TrovelanderSetting::TLIniFilePath.toLocal8Bit().constData(), &st), 0);
    // The mask includes the set-id and sticky bits, so the mode must be exactly read and write for
    // the owner.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST_F(MapsSettingsTest, IniFolderIsMadePrivate)
{
    namespace TS = TrovelanderSetting;
    // The test runs the global path setup again, so it saves the values the fixture had set and
    // puts them back at the end.
    const QString exePath = TS::TLExePath, appData = TS::TLAppDataPath, iniFolder = TS::TLIniFolderPath,
                  iniFile = TS::TLIniFilePath;
    const bool portable = TS::TLPortableInstall, initialised = TS::TLInitialiazed;
    {
        // The inner scope ends the temporary home before the saved paths are restored.
        testsupport::TScopedXdgHome home(Dir.filePath(QStringLiteral("home")));
        ASSERT_TRUE(QDir().mkpath(Dir.filePath(QStringLiteral("exe"))));
        TS::ResetForTests(Dir.filePath(QStringLiteral("exe")));
        TS::InitGlobalVariables();
        // A portable install would not exercise the private folder under the home, so the check
        // would prove nothing.
        ASSERT_FALSE(TS::TLPortableInstall);
        // Makes sure the folder examined lies in the test's own directory and isn't the user's
        // real one.
        ASSERT_TRUE(TS::TLIniFolderPath.startsWith(Dir.path()));
        struct stat st
        {
        };
        ASSERT_EQ(::stat(TS::TLIniFolderPath.toLocal8Bit().constData(), &st), 0);
        // Only the permission bits are compared, because a new folder can inherit the set-group-ID
        // bit from its parent.
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
    TS::ResetForTests();
    TS::TLExePath = exePath;
    TS::TLAppDataPath = appData;
    TS::TLIniFolderPath = iniFolder;
    TS::TLIniFilePath = iniFile;
    TS::TLPortableInstall = portable;
    TS::TLInitialiazed = initialised;
}

// Checks which providers the list offers for the stored keys, then the fixed controls, and last
// how the list follows edits that aren't saved yet.
TEST_F(MapsSettingsTest, DialogControlsAndListFollowsKeys)
{
    struct Row
    {
        QByteArray Ini;
        QStringList List;
        // An empty string means that no entry is selected.
        QString Selected;
    };
    // List positions and service numbers can differ: with no HERE key, Google Maps is service 4
    // but fourth in the list, at position 3. A selection therefore can't be set from the service
    // number alone.
    const Row rows[] = {
        {"", {"OpenStreetMap", "Yandex.Maps"}, "OpenStreetMap"},
        {"[Maps]\nStaticMapsService=1\nHEREMaps=h\n", {"OpenStreetMap", "Yandex.Maps", "HERE Maps"}, "Yandex.Maps"},
        {"[Maps]\nStaticMapsService=4\nBingMaps=b\nGoogleMaps=g\n",
         {"OpenStreetMap", "Yandex.Maps", "Bing Maps (via Azure Maps)", "Google Maps"},
         "Google Maps"},
        // A stored service whose key went: listed no more, nothing selected.
        {"[Maps]\nStaticMapsService=2\n", {"OpenStreetMap", "Yandex.Maps"}, ""},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.Ini.toStdString());
        WriteIni(r.Ini);
        ResetMapsParamsForTests();
        // Makes MapsSettingsForm build a new form, so no text or selection carries over from the
        // previous row.
        delete formMapsSettings;
        TformMapsSettings *f = MapsSettingsForm();
        ASSERT_EQ(f, formMapsSettings);
        // Fills the controls from the settings without putting the dialog on screen or entering a
        // modal loop.
        f->FormShow();
        EXPECT_EQ(ListItems(f), r.List);
        EXPECT_EQ(f->cboMapProviders->currentText(), r.Selected);
    }
    TformMapsSettings *f = MapsSettingsForm();
    EXPECT_EQ(MapsSettingsForm(), f); // made once
    EXPECT_EQ(f->windowTitle(), QStringLiteral("Maps settings"));
    EXPECT_FALSE(f->cboMapProviders->isEditable());
    EXPECT_TRUE(f->btnOK->isDefault());
    EXPECT_EQ(f->btnOK->text(), QStringLiteral("&OK"));
    EXPECT_EQ(f->btnCancel->text(), QStringLiteral("&Cancel"));
    EXPECT_EQ(f->btnOK->size(), QSize(100, 28));
    EXPECT_TRUE(f->lblMapsExplanation->text().startsWith(QStringLiteral("Select here the map provider to use.")));
    // A label and an edit for each service that needs a key, tagged with its index.
    for (const auto &[key, name, index] :
         {std::tuple{"HEREMaps", "HERE Maps", 2}, std::tuple{"BingMaps", "Bing Maps (via Azure Maps)", 3},
          std::tuple{"GoogleMaps", "Google Maps", 4}}) {
        auto *lbl = f->findChild<QLabel *>(QStringLiteral("lbl_") + QLatin1String(key));
        ASSERT_NE(lbl, nullptr) << key;
        EXPECT_EQ(lbl->text(), QString::fromLatin1(name));
        ASSERT_NE(Edit(f, key), nullptr);
        EXPECT_EQ(Edit(f, key)->property("Tag").toInt(), index);
        // The lookup by service index has to reach the same edit as the lookup by name.
        EXPECT_EQ(f->RetrieveEditForKey(index), Edit(f, key));
    }
    EXPECT_EQ(Edit(f, "OpenStreetMaps"), nullptr);
    // Index 0 needs no key and 5 is past the last service; both give null, so callers have to
    // check the result.
    EXPECT_EQ(f->RetrieveEditForKey(0), nullptr);
    EXPECT_EQ(f->RetrieveEditForKey(5), nullptr);

    // Typing HERE's key and leaving the edit adds HERE; clearing removes it.
    WriteIni("");
    ResetMapsParamsForTests();
    delete formMapsSettings;
    f = MapsSettingsForm();
    f->FormShow();
    Edit(f, "HEREMaps")->setText(QStringLiteral("typed"));
    // Changing the text alone doesn't refill the list; that waits until the edit loses the focus.
    EXPECT_EQ(ListItems(f).size(), 2);
    LeaveEdit(Edit(f, "HEREMaps"));
    EXPECT_EQ(ListItems(f), QStringList({"OpenStreetMap", "Yandex.Maps", "HERE Maps"}));
    // An unconfirmed choice is lost by the next refill.
    f->cboMapProviders->setCurrentIndex(2);
    Edit(f, "HEREMaps")->clear();
    LeaveEdit(Edit(f, "HEREMaps"));
    EXPECT_EQ(ListItems(f), QStringList({"OpenStreetMap", "Yandex.Maps"}));
    // The refill selects the stored service, still 0, and not the HERE entry picked a moment ago.
    EXPECT_EQ(f->cboMapProviders->currentText(), QStringLiteral("OpenStreetMap"));
}

TEST_F(MapsSettingsTest, OkRefusesAServiceWithoutKeyThenStores)
{
    testsupport::TMessageApiDouble messages;
    TformMapsSettings *f = MapsSettingsForm();
    f->FormShow();
    QLineEdit *here = Edit(f, "HEREMaps");
    here->setText(QStringLiteral("k1"));
    // HERE has to be in the list before it can be chosen: in a combo box that isn't editable,
    // setCurrentText does nothing for a text it doesn't find.
    LeaveEdit(here);
    f->cboMapProviders->setCurrentText(QStringLiteral("HERE Maps"));
    here->setText(QString()); // emptied, the list not refilled yet
    // A marker that is neither Rejected (0) nor Accepted (1), so it survives only if the click
    // doesn't close the dialog.
    f->setResult(-1);
    f->btnOK->click();
    ASSERT_EQ(messages.Calls().size(), 1);
    EXPECT_EQ(messages.Calls()[0].Routine, QStringLiteral("MessageBoxWithTitle"));
    EXPECT_EQ(messages.Calls()[0].Text, QStringLiteral("HERE Maps needs an API Key to be used."));
    EXPECT_EQ(messages.Calls()[0].Title, QStringLiteral("Trovelander"));
    EXPECT_EQ(messages.Calls()[0].Icon, tiError);
    EXPECT_EQ(f->result(), -1); // stays open
    // The refusal comes before anything is stored: the service in memory is unchanged and no ini
    // file has been made.
    EXPECT_EQ(StaticMapsService, 0u);
    EXPECT_FALSE(QFileInfo::exists(TrovelanderSetting::TLIniFilePath));

    here->setText(QStringLiteral("k2"));
    Edit(f, "GoogleMaps")->setText(QStringLiteral("g"));
    // HERE is still selected from before the refusal, so filling in its key is enough for OK to
    // succeed.
    f->btnOK->click();
    // Still the one message from the refused attempt; the second OK adds none.
    EXPECT_EQ(messages.Calls().size(), 1);
    EXPECT_EQ(f->result(), int(QDialog::Accepted));
    EXPECT_EQ(StaticMapsService, uint32_t(kMapServiceHERE));
    EXPECT_EQ(StaticMapsApiKey(kMapServiceHERE), QStringLiteral("k2"));
    // OK stores the keys of services that weren't chosen too, even though the Google edit was
    // never left.
    EXPECT_EQ(StaticMapsApiKey(kMapServiceGoogle), QStringLiteral("g"));
    TMemIniFile ini(TrovelanderSetting::TLIniFilePath);
    // The default of -1 tells a missing entry from a stored 0.
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Maps"), QStringLiteral("StaticMapsService"), -1), 2);
    EXPECT_EQ(ini.ReadString(QStringLiteral("Maps"), QStringLiteral("HEREMaps"), {}), QStringLiteral("k2"));

    // Cancel keeps nothing: the next showing has the stored keys again.
    here->setText(QStringLiteral("unsaved"));
    f->btnCancel->click();
    EXPECT_EQ(f->result(), int(QDialog::Rejected));
    // The form object is reused, so it is this call that replaces the discarded text with the
    // stored key.
    f->FormShow();
    EXPECT_EQ(here->text(), QStringLiteral("k2"));
    EXPECT_EQ(f->cboMapProviders->currentText(), QStringLiteral("HERE Maps"));
}

TEST_F(MapsSettingsTest, ProviderButtonOpensTheDialog)
{
    // Releases the current keeper before the new frame is made; the one in use with that frame is
    // released at the end, after the frame is gone.
    FreeViewerIniKeeper();
    auto frame = std::make_unique<TFrmViewer>();
    int shown = 0;
    // Stands in for showing the dialog: it gets the form, picks a provider and presses OK, so the
    // click below returns without waiting for a user.
    SetMapsSettingsShower([&](TformMapsSettings &f) {
        ++shown;
        EXPECT_EQ(&f, formMapsSettings);
        f.cboMapProviders->setCurrentText(QStringLiteral("Yandex.Maps"));
        f.btnOK->click();
    });
    frame->findChild<QToolButton *>(QStringLiteral("btnMapProvider"))->click();
    EXPECT_EQ(shown, 1);
    // Yandex needs no key, so OK goes through with all the edits empty.
    EXPECT_EQ(StaticMapsService, uint32_t(kMapServiceYandex));
    // The frame goes first, so that it isn't left alive without its keeper.
    frame.reset();
    FreeViewerIniKeeper();
}

} // namespace
