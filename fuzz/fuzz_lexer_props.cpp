// The code view's lexer and style files sit beside the program where users
// edit them. Whatever their bytes: the property reader, the language list
// built from them, the style values and the colour texts read without fault.
#include "FuzzSupport.h"

#include "viewer/code/TLSciProperties.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    if (size > 16 * 1024)
        return 0;
    const QByteArray content(reinterpret_cast<const char *>(bytes), qsizetype(size));
    const QList<TSciPropertyItem> items = SciParseProperties(content);
    for (const TSciPropertyItem &item : items) {
        (void)SciParseStyle(item.Value);
        (void)SciInvertStyleValue(item.Value);
        (void)SciInvertColorValue(item.Value);
        if (const std::optional<QColor> c = SciColorFromText(item.Value); c && !c->isValid())
            std::abort();
    }
    // The same text as the declarations file and as one language's file,
    // the inversion for a dark background applied as the program does.
    TSciLanguageManager manager;
    manager.OnLoadItem = [](TSciPropertyItem &item) {
        if (item.Key.startsWith(QStringLiteral("style."), Qt::CaseInsensitive))
            item.Value = SciInvertStyleValue(item.Value);
    };
    manager.LoadContent(content, QStringLiteral("_TLSciHighlighter.ini"));
    // A few languages: each reads the whole text again.
    const QList<TSciLanguage> languages = manager.Languages();
    for (qsizetype i = 0; i < std::min<qsizetype>(languages.size(), 3); ++i)
        manager.LoadContent(content, TSciLanguageManager::FileNameOf(languages[i].Name));
    (void)manager.LanguagesForFile(QStringLiteral("main.cpp"));
    (void)manager.LanguagesForFile(QStringLiteral("Makefile"));
    return 0;
}
