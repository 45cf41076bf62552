#include "settings/TLSettingsStores.h"

#include "platform/core/TLExceptions.h"
#include "platform/ini/TLIniFile.h"
#include "platform/nativefs/TLPathMatch.h"
#include "platform/xdg/TLXdg.h"
#include "settings/TLSettingsGeneral.h"
#include "settings/TrovelanderSetting.h"

#include <QDebug>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QUrl>

namespace TrovelanderSetting {

QList<TNonWinFSIniRecord> arrNonWinFSIniRec;
std::unique_ptr<TMemIniFile> NonWinFSIni;
QList<TEditFile> EditorsParams;
QList<TLXPlugins> arrTLXPlugins;
std::unique_ptr<QStringList> ForcedViewModeExt;
QString LastSearchExpression;
bool LastSearchIsCaseSensitive = false;
bool LastSearchIsWholeWordOnly = false;
bool LastSearchIsHexa = false;

namespace {

const QString kBuiltInPackerLine = QStringLiteral(
    "7z;arj;bz2;bzip2;cab;cpgz;cpio;deb;dmg;elf;gz;gzip;hfs;iso;lzh;lzma;nrg;o;rar;rpm;tar;tbz;tbz2;tgz;tlz;tpz;"
    "taz;tzst;wim;xar;z;zip;zst;zstd;=192,TROVELANDER.TLX");
const QString kBuiltInPacker = QStringLiteral("TROVELANDER.TLX");
constexpr qsizetype kMaxPackerRest = 264;
constexpr qsizetype kMaxPath = 260;
constexpr int kMaxContentStrings = 40;
constexpr int kMaxTLXPlugins = 999;
// Another process holds the ini lock only for one read-modify-write; past
// this it is stuck, and the user-interface thread must not wait for it.
constexpr uint32_t kLockTimeoutMs = 3000;

const QString kEditors = QStringLiteral("Editors");
const QString kPluginsTLX = QStringLiteral("PluginsTLX");
const QString kQuickView = QStringLiteral("QuickView");
const QString kForcedViewModeCnt = QStringLiteral("ForcedViewModeCnt");
const QString kForcedViewModePrefix = QStringLiteral("ForcedViewMode_");

// ---------------------------------------------------------------------------
// Packer registry

// One registry line "Extensions=Capabilities,PackerPath". False when the
// capability is no decimal number: the entry then stays empty.
bool ParsePackerLine(const QString &line, TNonWinFSIniRecord &rec)
{
    const qsizetype eq = line.indexOf(u'=');
    if (eq < 0)
        return true;
    rec.Extensions = line.left(eq).trimmed().toLower();
    const QString rest = line.mid(eq + 1).left(kMaxPackerRest);
    const qsizetype comma = rest.indexOf(u',');
    if (comma < 0)
        return true;
    bool ok = false;
    const int32_t caps = rest.left(comma).trimmed().toInt(&ok, 10);
    if (!ok) {
        rec = TNonWinFSIniRecord{};
        return false;
    }
    rec.Capabilities = caps;
    rec.PackerPath = rest.mid(comma + 1).left(kMaxPath).trimmed();
    if (rec.PackerPath.compare(kBuiltInPacker, Qt::CaseInsensitive) == 0) {
        // Lines stored by older versions lack the families the handler learnt since.
        if (!rec.Extensions.contains(QLatin1String("zst")))
            rec.Extensions += QStringLiteral(";tzst;zst;zstd;");
        if (!rec.Extensions.contains(QLatin1String("bzip2")))
            rec.Extensions += QStringLiteral(";bzip2;");
        if (!rec.Extensions.contains(QLatin1String("gzip")))
            rec.Extensions += QStringLiteral(";gzip;");
    }
    if (rec.PackerPath.endsWith(QLatin1String(".wcx"), Qt::CaseInsensitive))
        rec.PIType = 1;
    else if (rec.PackerPath.endsWith(QLatin1String(".tlx"), Qt::CaseInsensitive))
        rec.PIType = 2;
    return true;
}


// ---------------------------------------------------------------------------
// Editor commands

// A command line of a rule: the program, then its arguments; "%1" in an
// argument stands for the file, else the file comes last.
void ApplyCommandLine(const QString &commandLine, const QString &file, QString &Cmd, QStringList &Params)
{
    QStringList args = QProcess::splitCommand(commandLine);
    Cmd.clear();
    Params.clear();
    if (args.isEmpty())
        return;
    Cmd = args.takeFirst();
    bool placed = false;
    for (QString &a : args)
        if (a.contains(QLatin1String("%1"))) {
            a.replace(QLatin1String("%1"), file);
            placed = true;
        }
    if (!placed)
        args << file;
    Params = args;
}

// General escapes of desktop-entry string values, undone before the Exec
// quoting rules apply.
QString UnescapeDesktopValue(const QString &v)
{
    QString out;
    out.reserve(v.size());
    for (qsizetype i = 0; i < v.size(); ++i) {
        if (v[i] != u'\\' || i + 1 >= v.size()) {
            out += v[i];
            continue;
        }
        const QChar c = v[++i];
        if (c == u's')
            out += u' ';
        else if (c == u'n')
            out += u'\n';
        else if (c == u't')
            out += u'\t';
        else if (c == u'r')
            out += u'\r';
        else if (c == u'\\')
            out += u'\\';
        else {
            out += u'\\'; // kept for the quoting rules (\" \$ \`)
            out += c;
        }
    }
    return out;
}

// The desktop's default application for plain text, its field codes filled
// with the file.
void ApplyDesktopDefault(const QString &file, QString &Cmd, QStringList &Params)
{
    Cmd.clear();
    Params.clear();
    const QString id = XdgDefaultApplicationId(QStringLiteral("text/plain"));
    TXdgDesktopEntry entry;
    if (id.isEmpty() || !XdgReadDesktopEntry(XdgFindDesktopFile(id), entry))
        return;
    QStringList args = XdgSplitExec(UnescapeDesktopValue(entry.Exec));
    if (args.isEmpty())
        return;
    Cmd = args.takeFirst();
    bool placed = false;
    for (const QString &a : std::as_const(args)) {
        if (a == QLatin1String("%f") || a == QLatin1String("%F")) {
            Params << file;
            placed = true;
        } else if (a == QLatin1String("%u") || a == QLatin1String("%U")) {
            Params << QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded);
            placed = true;
        } else if (a == QLatin1String("%i")) {
            if (!entry.Icon.isEmpty())
                Params << QStringLiteral("--icon") << entry.Icon;
        } else {
            QString out;
            for (qsizetype i = 0; i < a.size(); ++i) {
                if (a[i] != u'%' || i + 1 >= a.size()) {
                    out += a[i];
                    continue;
                }
                const QChar code = a[++i];
                if (code == u'%')
                    out += u'%';
                else if (code == u'c')
                    out += entry.Name;
                else if (code == u'k')
                    out += entry.FilePath;
                // every other field code is deprecated or meaningless here: dropped
            }
            Params << out;
        }
    }
    if (!placed)
        Params << file;
}

void ApplyEditor(const TEditFile &editor, const QString &file, QString &Cmd, QStringList &Params)
{
    if (editor.AppForEdition.trimmed().isEmpty())
        ApplyDesktopDefault(file, Cmd, Params);
    else
        ApplyCommandLine(editor.AppForEdition, file, Cmd, Params);
}

// ---------------------------------------------------------------------------

QString ForcedModeKey(qsizetype i)
{
    return kForcedViewModePrefix + QString::number(i);
}

QString PluginKeyNumber(int i)
{
    return QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0'));
}

} // namespace

// ---------------------------------------------------------------------------
// Packer registry

void LoadNonFSFromIni(const QString &iniFilePath, const QString &iniSection)
{
    if (NonWinFSIni)
        return;
    auto ini = std::make_unique<TMemIniFile>(iniFilePath);
    QStringList lines = ini->ReadSectionValues(iniSection);
    NonWinFSIni = std::move(ini);
    if (lines.isEmpty())
        lines << kBuiltInPackerLine;
    arrNonWinFSIniRec.clear();
    for (const QString &line : std::as_const(lines)) {
        TNonWinFSIniRecord rec;
        // One hand-edited line must not cost every archive type after it.
        if (!ParsePackerLine(line, rec))
            qWarning().noquote() << QStringLiteral("Packer registry: line \"%1\" of [%2] in \"%3\" skipped: "
                                                   "the capability is no decimal number")
                                        .arg(line, iniSection, iniFilePath);
        arrNonWinFSIniRec.append(rec);
    }
}

bool SaveNonFSToIni(const QString &iniSection)
{
    if (!NonWinFSIni)
        return false;
    const QString path = NonWinFSIni->FileName();
    try {
        // The copy of the first load is stale by now: every other section is
        // taken from the file as it is on disk, under the lock all writers take.
        TLockedIniFile ini = SafeCreateIni(path, kLockTimeoutMs);
        if (!ini)
            return false; // the line on the log names the file and the reason
        ini->EraseSection(iniSection);
        for (const TNonWinFSIniRecord &rec : std::as_const(arrNonWinFSIniRec)) {
            // An empty entry (a line that could not be read) has no key to write.
            if (rec.Extensions.trimmed().isEmpty())
                continue;
            ini->WriteString(iniSection, rec.Extensions, QString::number(rec.Capabilities) + u',' + rec.PackerPath);
        }
        ini->UpdateFile();
        NonWinFSIni = std::move(ini.Ini);
    } catch (const Exception &e) {
        qWarning().noquote() << QStringLiteral("Packer registry not saved: %1").arg(e.Message());
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Editor rules

void LoadEditorsSection(TMemIniFile &ini)
{
    EditorsParams.clear();
    EditorsParams.append({QStringLiteral("*.*"), ini.ReadString(kEditors, QStringLiteral("Default"), QString())});
    for (int i = 1;; ++i) {
        const QString value = ini.ReadString(kEditors, QString::number(i), QString());
        if (value.isEmpty())
            break;
        const qsizetype bar = value.indexOf(u'|');
        if (bar < 0)
            continue;
        EditorsParams.append({value.left(bar), value.mid(bar + 1).left(kMaxPath)});
    }
}

void SaveEditorsSection(TMemIniFile &ini)
{
    ini.EraseSection(kEditors);
    if (EditorsParams.isEmpty())
        return;
    ini.WriteString(kEditors, QStringLiteral("Default"), EditorsParams.first().AppForEdition);
    for (qsizetype i = 1; i < EditorsParams.size(); ++i)
        ini.WriteString(kEditors, QString::number(i),
                        EditorsParams[i].ExtensionMask + u'|' + EditorsParams[i].AppForEdition);
}

void CreateEditFileCmd(const QString &AbsoluteFilename, QString &Cmd, QStringList &Params)
{
    const bool shiftDown = QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier);
    CreateEditFileCmd(AbsoluteFilename, shiftDown, Cmd, Params);
}

void CreateEditFileCmd(const QString &AbsoluteFilename, bool shiftDown, QString &Cmd, QStringList &Params)
{
    Cmd.clear();
    Params.clear();
    const TEditFile defaultEditor =
        EditorsParams.isEmpty() ? TEditFile{QStringLiteral("*.*"), QString()} : EditorsParams.first();
    if (!shiftDown)
        for (qsizetype i = 1; i < EditorsParams.size(); ++i)
            for (const QString &mask : SplitMaskSpec(EditorsParams[i].ExtensionMask))
                if (MatchesMask(AbsoluteFilename, mask)) {
                    ApplyEditor(EditorsParams[i], AbsoluteFilename, Cmd, Params);
                    return;
                }
    ApplyEditor(defaultEditor, AbsoluteFilename, Cmd, Params);
}

// ---------------------------------------------------------------------------
// Thumbnail plug-ins

void LoadPluginsTLXSection(TMemIniFile &ini)
{
    arrTLXPlugins.clear();
    for (int i = 1; i <= kMaxTLXPlugins; ++i) {
        const QString k = PluginKeyNumber(i);
        const QString name = ini.ReadString(kPluginsTLX, QStringLiteral("PIPlugin") + k, QString());
        if (name.isEmpty())
            break;
        arrTLXPlugins.append(
            {name, DelimitedTextToList(ini.ReadString(kPluginsTLX, QStringLiteral("PIAssoc") + k, QString()), u',')});
    }
}

void SavePluginsTLXSection(TMemIniFile &ini)
{
    ini.EraseSection(kPluginsTLX);
    for (qsizetype i = 0; i < arrTLXPlugins.size(); ++i) {
        const QString k = PluginKeyNumber(int(i + 1));
        ini.WriteString(kPluginsTLX, QStringLiteral("PIPlugin") + k, arrTLXPlugins[i].Name);
        ini.WriteString(kPluginsTLX, QStringLiteral("PIAssoc") + k, ListToDelimitedText(arrTLXPlugins[i].ExtLst, u','));
    }
}

// ---------------------------------------------------------------------------
// Forced viewer modes

void LoadForcedViewModes(TMemIniFile &ini)
{
    const int32_t n = ini.ReadInteger(kQuickView, kForcedViewModeCnt, 0);
    if (n <= 0) {
        // The file has no forced modes (any more): a list of an earlier load must not outlive them.
        ForcedViewModeExt.reset();
        return;
    }
    ForcedViewModeExt = std::make_unique<QStringList>();
    // The highest key is the first line; a missing key ends the list, so a
    // huge count costs no more than the keys that exist.
    for (int32_t i = n - 1; i >= 0; --i) {
        const QString key = ForcedModeKey(i);
        if (!ini.ValueExists(kQuickView, key))
            break;
        ForcedViewModeExt->append(ini.ReadString(kQuickView, key, QString()));
    }
}

void SaveForcedViewModes(TMemIniFile &ini)
{
    if (!ForcedViewModeExt)
        return;
    // Every numbered key below the stored count goes, found among the keys
    // that exist rather than by counting up to a count that may be huge.
    const int64_t stored = ini.ReadInt64(kQuickView, kForcedViewModeCnt, 0);
    const QStringList keys = ini.ReadSection(kQuickView);
    for (const QString &key : keys) {
        if (!key.startsWith(kForcedViewModePrefix, Qt::CaseInsensitive))
            continue;
        bool ok = false;
        const qlonglong i = key.mid(kForcedViewModePrefix.size()).toLongLong(&ok, 10);
        if (ok && i >= 0 && i < stored)
            ini.DeleteKey(kQuickView, key);
    }
    const qsizetype count = ForcedViewModeExt->size();
    ini.WriteInteger(kQuickView, kForcedViewModeCnt, count);
    // Line i under key count-1-i: loading reads the keys from the highest
    // down, so the order (and which overlapping mask wins) survives restarts.
    for (qsizetype i = 0; i < count; ++i)
        ini.WriteString(kQuickView, ForcedModeKey(count - 1 - i), ForcedViewModeExt->at(i));
}

int32_t GetMatchingValueForForcedViewMode(const QString &FileName)
{
    if (!ForcedViewModeExt)
        return -1;
    static const QRegularExpression separators(QStringLiteral("[;\\s]+"));
    for (const QString &line : std::as_const(*ForcedViewModeExt)) {
        const qsizetype bar = line.indexOf(u'|');
        if (bar < 0)
            continue;
        bool ok = false;
        int32_t mode = line.mid(bar + 1).trimmed().toInt(&ok, 10);
        if (!ok)
            mode = 0;
        for (const QString &mask : line.left(bar).split(separators, Qt::SkipEmptyParts))
            if (MatchesMask(FileName, mask, true))
                return mode;
    }
    return -1;
}

void CloseStoresCatalogue()
{
    arrTLXPlugins.clear();
    ForcedViewModeExt.reset();
}

// ---------------------------------------------------------------------------
// Search texts

void UpdateContentStringsItem(const QString &NewItem, QStringList *ListItems)
{
    const QString item = NewItem.trimmed();
    if (!item.isEmpty()) {
        ContentStrings.removeIf([&](const QString &s) { return s.compare(item, Qt::CaseInsensitive) == 0; });
        ContentStrings.prepend(item);
        while (ContentStrings.size() > kMaxContentStrings)
            ContentStrings.removeLast();
    }
    if (ListItems)
        *ListItems = ContentStrings;
}

QString GetCurrentSearchParams()
{
    if (LastSearchExpression.isEmpty())
        return QStringLiteral("000");
    QString params;
    for (bool flag : {LastSearchIsCaseSensitive, LastSearchIsWholeWordOnly, LastSearchIsHexa})
        params += flag ? u'1' : u'0';
    return params + LastSearchExpression;
}

} // namespace TrovelanderSetting
