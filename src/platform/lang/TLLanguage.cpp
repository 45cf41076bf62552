#include "platform/lang/TLLanguage.h"

#include "platform/core/TLExceptions.h"
#include "platform/ini/TLIniFile.h"
#include "platform/lang/TLLangDefaults.h"
#include "platform/nativefs/TLNativeFS.h"

#include <QDebug>
#include <QFile>
#include <QHash>
#include <QReadWriteLock>

#include <algorithm>

namespace {

QString Unescape(const QString &v)
{
    if (!v.contains(u'\\'))
        return v;
    QString out;
    out.reserve(v.size());
    for (qsizetype i = 0; i < v.size(); ++i) {
        const QChar c = v.at(i);
        if (c != u'\\' || i + 1 == v.size()) {
            out.append(c);
            continue;
        }
        const QChar e = v.at(++i);
        switch (e.unicode()) {
        case u'n':
            out.append(u'\n');
            break;
        case u'r':
            out.append(u'\r');
            break;
        case u't':
            out.append(u'\t');
            break;
        case u'\\':
            out.append(u'\\');
            break;
        default:
            out.append(c).append(e);
            break;
        }
    }
    return out;
}

// A language or hand-over file; nullptr when it cannot be read.
// The language id of a language file; 0 when it has none.
int LanguageIdOf(const TMemIniFile &ini)
{
    bool ok = false;
    const int id =
        ini.ReadString(QStringLiteral("Language"), QStringLiteral("LanguageID"), QString()).trimmed().toInt(&ok);
    return ok && id > 0 ? id : 0;
}

struct TLangState
{
    QReadWriteLock Lock;
    QHash<QString, QString> Defaults; // built once, never changed
    QHash<QString, QString> Overrides;
    int LanguageID = TLEnglishLanguageID;

    TLangState()
    {
        Defaults.reserve(TLLangDefaultsCount);
        for (int i = 0; i < TLLangDefaultsCount; ++i)
            Defaults.insert(QString::fromLatin1(TLLangDefaults[i].Name), QString::fromUtf8(TLLangDefaults[i].Text));
    }
};

TLangState &State()
{
    static TLangState state;
    return state;
}

// The places a text is filled at: each "%s" (filled in order), "%1" ...
// (QString::arg) and "%name" (replaced by name), sorted.
QStringList PlacesOf(const QString &text)
{
    QStringList places;
    for (qsizetype i = text.indexOf(u'%'); i >= 0 && i + 1 < text.size(); i = text.indexOf(u'%', i + 1)) {
        const QChar next = text.at(i + 1);
        qsizetype end = i + 1;
        if (next == u's') {
            end = i + 2;
        } else if (next.isDigit()) {
            while (end < text.size() && text.at(end).isDigit())
                ++end;
        } else if (next.isLetter()) {
            while (end < text.size() && text.at(end).isLetter())
                ++end;
        } else {
            continue;
        }
        places << text.mid(i, end - i);
        i = end - 1;
    }
    places.sort();
    return places;
}

// Whether a translation has the places of the built-in text: one that lacks
// a place drops what it names (the file a question is about), one with an
// extra "%s" or number shows text meant for another place. Words after a "%"
// that the built-in text does not have are not places.
bool SamePlaces(const QString &builtIn, const QString &translated)
{
    const QStringList want = PlacesOf(builtIn);
    QStringList have = PlacesOf(translated);
    have.removeIf([&](const QString &p) { return p.size() > 2 && p.at(1).isLetter() && !want.contains(p); });
    return have == want;
}

// Constants are case-sensitive names in the code; files may be written by
// hand, so they are matched without regard to case. A text whose places
// differ from the built-in one is left out: the built-in text stands.
QHash<QString, QString> OverridesFrom(const TMemIniFile &ini, const QHash<QString, QString> &defaults)
{
    QHash<QString, QString> lowerToName;
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it)
        lowerToName.insert(it.key().toLower(), it.key());
    QHash<QString, QString> out;
    const QString texts = QStringLiteral("Texts");
    for (const QString &key : ini.ReadSection(texts)) {
        const QString name = lowerToName.value(key.toLower(), key);
        const QString text = Unescape(ini.ReadString(texts, key, QString()));
        const auto builtIn = defaults.constFind(name);
        if (builtIn != defaults.cend() && !SamePlaces(*builtIn, text)) {
            qWarning().noquote() << QStringLiteral("Language file \"%1\": the text of %2 does not have the places "
                                                   "of the built-in one; the built-in text is used")
                                        .arg(ini.FileName(), name);
            continue;
        }
        out.insert(name, text);
    }
    return out;
}

} // namespace

QString TLFillPercentS(const QString &text, const QStringList &args)
{
    QString out;
    out.reserve(text.size() + 16 * args.size());
    qsizetype from = 0;
    for (const QString &arg : args) {
        const qsizetype at = text.indexOf(QLatin1String("%s"), from);
        if (at < 0)
            break;
        out += QStringView(text).mid(from, at - from);
        out += arg;
        from = at + 2;
    }
    out += QStringView(text).mid(from);
    return out;
}

QString TLText(const QString &name)
{
    TLangState &s = State();
    QReadLocker lock(&s.Lock);
    auto o = s.Overrides.constFind(name);
    if (o != s.Overrides.cend())
        return *o;
    auto d = s.Defaults.constFind(name);
    return d != s.Defaults.cend() ? *d : name;
}

QString TLText(const char *name)
{
    return TLText(QString::fromLatin1(name));
}

bool TLIsKnownText(const QString &name)
{
    return State().Defaults.contains(name);
}

int TLCurrentLanguageID()
{
    TLangState &s = State();
    QReadLocker lock(&s.Lock);
    return s.LanguageID;
}

void TLResetToEnglish()
{
    TLangState &s = State();
    QWriteLocker lock(&s.Lock);
    s.Overrides.clear();
    s.LanguageID = TLEnglishLanguageID;
}

bool TLLoadLanguageFile(const QString &path)
{
    const std::unique_ptr<TMemIniFile> ini = ReadIniIfReadable(path);
    const int id = ini ? LanguageIdOf(*ini) : 0;
    if (id == 0)
        return false;
    TLangState &s = State();
    QHash<QString, QString> overrides = OverridesFrom(*ini, s.Defaults);
    QWriteLocker lock(&s.Lock);
    s.Overrides = std::move(overrides);
    s.LanguageID = id;
    return true;
}

QList<TLLanguageFile> TLScanLanguageFiles(const QString &langFolder)
{
    QList<TLLanguageFile> out;
    TNativeDirReader reader(langFolder);
    WIN32_FIND_DATAW fd;
    QStringList names;
    while (reader.Next(fd))
        if (!fd.IsDirectory() && fd.cFileName.endsWith(QLatin1String(".lng"), Qt::CaseInsensitive))
            names << fd.cFileName;
    std::sort(names.begin(), names.end());
    for (const QString &n : names) {
        const QString path = langFolder + u'/' + n;
        const std::unique_ptr<TMemIniFile> ini = ReadIniIfReadable(path);
        const int id = ini ? LanguageIdOf(*ini) : 0;
        if (id == 0)
            continue;
        const QString name = ini->ReadString(QStringLiteral("Language"), QStringLiteral("LanguageName"), QString());
        out << TLLanguageFile{path, id, Unescape(name).trimmed()};
    }
    return out;
}

bool TLSetLanguage(int languageID, const QString &langFolder)
{
    if (languageID == 0 || languageID == TLEnglishLanguageID) {
        TLResetToEnglish();
        return true;
    }
    for (const TLLanguageFile &f : TLScanLanguageFiles(langFolder))
        if (f.LanguageID == languageID)
            return TLLoadLanguageFile(f.FilePath);
    TLResetToEnglish();
    return false;
}

int TLLanguageIDFromName(const QString &name)
{
    // The installer writes exactly these names; a translated or re-cased name
    // is not one of them and must not pick a language by accident.
    static const QHash<QString, int> ids = {
        {QStringLiteral("Arabic"), 1025},    {QStringLiteral("ChineseSimplified"), 2052},
        {QStringLiteral("Czech"), 1029},     {QStringLiteral("Danish"), 1030},
        {QStringLiteral("Dutch"), 1043},     {QStringLiteral("English"), 1033},
        {QStringLiteral("French"), 1036},    {QStringLiteral("German"), 1031},
        {QStringLiteral("Hungarian"), 1038}, {QStringLiteral("Italian"), 1040},
        {QStringLiteral("Japanese"), 1041},  {QStringLiteral("Korean"), 1042},
        {QStringLiteral("Polish"), 1045},    {QStringLiteral("Russian"), 1049},
        {QStringLiteral("Slovak"), 1051},    {QStringLiteral("Spanish"), 1034},
        {QStringLiteral("Slovenian"), 1060}, {QStringLiteral("Swedish"), 1053},
    };
    return ids.value(name, 0);
}

int TLChooseStartupLanguageID(const QString &iniFolder, int mainIniLanguageID)
{
    int id = 0;
    const QString installerIni = iniFolder + QStringLiteral("/Installer.ini");
    if (NativeFileExists(installerIni)) {
        if (const std::unique_ptr<TMemIniFile> ini = ReadIniIfReadable(installerIni))
            id = TLLanguageIDFromName(
                ini->ReadString(QStringLiteral("General"), QStringLiteral("LanguageName"), QString()));
        // A one-time hand-over, readable or not: the installer's choice must
        // not win again (a failed deletion is ignored).
        NativeDeleteFile(installerIni);
    }
    if (id == 0)
        id = mainIniLanguageID;
    return id <= 0 ? TLEnglishLanguageID : id;
}
