// Language files come from translators and downloads: whatever their bytes,
// loading one must not fault, and a text taken from it keeps every place the
// built-in text fills ("%s", "%1", "%name"), so a question never loses what
// it is about.
#include "FuzzSupport.h"

#include "platform/lang/TLLangDefaults.h"
#include "platform/lang/TLLanguage.h"

#include <cstdint>
#include <cstdlib>

namespace {

// The text with each of its places filled by a marker; whether each marker
// shows.
bool ShowsEveryFill(const QString &text, const QString &builtIn)
{
    QStringList args;
    for (int i = 0; i < builtIn.count(QStringLiteral("%s")); ++i)
        args << QStringLiteral("\x01S%1\x01").arg(i);
    QString filled = TLFillPercentS(text, args);
    for (const QString &a : args)
        if (!filled.contains(a))
            return false;
    if (builtIn.contains(QStringLiteral("%1")) &&
        !text.arg(QStringLiteral("\x01N\x01")).contains(QStringLiteral("\x01N\x01")))
        return false;
    for (const char *name : {"%files", "%folders"})
        if (builtIn.contains(QLatin1String(name)) && !text.contains(QLatin1String(name)))
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    const QString folder = fuzzsupport::WorkFolder();
    const QString path = folder + QStringLiteral("/Fuzz.lng");
    if (!fuzzsupport::WriteBytes(path, reinterpret_cast<const char *>(bytes), size))
        std::abort();
    const QList<TLLanguageFile> found = TLScanLanguageFiles(folder);
    if (TLLoadLanguageFile(path)) {
        if (found.size() != 1 || found.first().LanguageID != TLCurrentLanguageID())
            std::abort();
        for (int i = 0; i < TLLangDefaultsCount; ++i) {
            const QString builtIn = QString::fromUtf8(TLLangDefaults[i].Text);
            if (!ShowsEveryFill(TLText(TLLangDefaults[i].Name), builtIn))
                std::abort();
        }
    }
    TLResetToEnglish();
    return 0;
}
