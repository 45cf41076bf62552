// A start whose settings file cannot be used: a pipe, a device, a folder or a
// link to one in the main ini's place. The start says why, on standard error
// and in an error box, ends with a non-zero exit code and leaves the file as
// it was; a missing or regular file starts the role.
#include <gtest/gtest.h>

#include "MessageApiDouble.h"
#include "TestSupport.h"

#include "app/TLApplication.h"
#include "settings/TrovelanderSetting.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

namespace {

enum class TIniKind
{
    Missing,
    Regular,
    Fifo,
    Folder,
    LinkToFifo,
    LinkToDevice,
};

struct TStartCase
{
    const char *Name;
    TIniKind Kind;
    bool Starts;
};

// Puts the kind of file asked for in the main ini's place; false when the
// system refused.
bool MakeIni(const QString &path, TIniKind kind)
{
    const QByteArray native = QFile::encodeName(path);
    const QByteArray fifo = QFile::encodeName(path + QStringLiteral(".fifo"));
    switch (kind) {
    case TIniKind::Missing:
        return true;
    case TIniKind::Regular:
        return testsupport::WriteFile(path, "[General]\nLanguageID=1033\n");
    case TIniKind::Fifo:
        return ::mkfifo(native.constData(), 0600) == 0;
    case TIniKind::Folder:
        return QDir().mkpath(path);
    case TIniKind::LinkToFifo:
        return ::mkfifo(fifo.constData(), 0600) == 0 && ::symlink(fifo.constData(), native.constData()) == 0;
    case TIniKind::LinkToDevice:
        return ::symlink("/dev/null", native.constData()) == 0;
    }
    return false;
}

mode_t TypeOf(const QString &path)
{
    struct stat st
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

TEST(StartSettingsFile, ANonRegularMainIniStopsTheStartWithAReason)
{
    const TStartCase cases[] = {
        {"missing", TIniKind::Missing, true},
        {"regular", TIniKind::Regular, true},
        {"fifo", TIniKind::Fifo, false},
        {"folder", TIniKind::Folder, false},
        {"link to a fifo", TIniKind::LinkToFifo, false},
        {"link to a device", TIniKind::LinkToDevice, false},
    };
    for (const TStartCase &c : cases) {
        SCOPED_TRACE(c.Name);
        QTemporaryDir tmp;
        ASSERT_TRUE(tmp.isValid());
        testsupport::TScopedXdgHome home(tmp.path());
        const QString iniFolder = tmp.path() + QStringLiteral("/home/.config/Trovelander/Ini");
        ASSERT_TRUE(QDir().mkpath(iniFolder));
        const QString ini = iniFolder + QStringLiteral("/Trovelander.ini");
        ASSERT_TRUE(MakeIni(ini, c.Kind));
        const mode_t typeBefore = TypeOf(ini);
        TrovelanderSetting::ResetForTests(tmp.path() + QStringLiteral("/program"));

        testsupport::TMessageApiDouble boxes;
        boxes.SetFallbackAnswer(mrOk);
        bool roleRan = false;
        testing::internal::CaptureStderr();
        const int rc = TLRunRole([&](const QStringList &) {
            roleRan = true;
            return 7;
        });
        const std::string err = testing::internal::GetCapturedStderr();
        TrovelanderSetting::ResetForTests();

        ASSERT_EQ(TrovelanderSetting::TLIniFilePath, QString()) << "locations forgotten again";
        if (c.Starts) {
            EXPECT_TRUE(roleRan);
            EXPECT_EQ(rc, 7);
            EXPECT_TRUE(boxes.Calls().isEmpty());
        } else {
            EXPECT_FALSE(roleRan) << "nothing of the role runs on such a file";
            EXPECT_NE(rc, 0) << "a start that could not go on is no clean end";
            ASSERT_EQ(boxes.Calls().size(), 1);
            EXPECT_TRUE(boxes.Calls()[0].Error);
            EXPECT_TRUE(boxes.Calls()[0].Text.contains(ini)) << qPrintable(boxes.Calls()[0].Text);
            EXPECT_NE(err.find(ini.toStdString()), std::string::npos) << err;
        }
        EXPECT_EQ(TypeOf(ini), typeBefore) << "the file is left as it was";
    }
}

} // namespace
