#include "panel/TLIncrementalSearch.h"

#include <QStringView>

#include <chrono>

TIncrementalSearch::TIncrementalSearch(TClock clock, int32_t timeoutMs)
    : FTimeout(timeoutMs), FClock(std::move(clock)), FLocale(QLocale::system())
{
    if (!FClock) {
        FClock = [] {
            return static_cast<int64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                            std::chrono::steady_clock::now().time_since_epoch())
                                            .count());
        };
    }
}

bool TIncrementalSearch::IsSearchChar(const QString &typed)
{
    if (typed.isEmpty())
        return false;
    for (const char32_t code : QStringView(typed).toUcs4()) {
        if (code < 32 || QChar::category(code) == QChar::Other_Control)
            return false;
    }
    return true;
}

void TIncrementalSearch::Timeout()
{
    FBuffer.clear();
}

bool TIncrementalSearch::Matches(const QString &text, const QString &lowerBuffer) const
{
    // Lower-casing by the user's locale, then a plain prefix test. Only the
    // front of the name is mapped (lower-casing never shortens a text); the
    // spare characters give context-dependent mappings such as the final
    // sigma the letters that follow.
    constexpr qsizetype kContext = 8;
    return FLocale.toLower(text.left(lowerBuffer.size() + kContext)).startsWith(lowerBuffer);
}

int32_t TIncrementalSearch::KeyPress(const QString &typed, int32_t focusedIndex, int32_t count,
                                     const TGetText &getText)
{
    // Without a text source the layer has no type-ahead at all.
    if (!getText || !IsSearchChar(typed))
        return -1;
    const int64_t now = FClock();
    if (!FBuffer.isEmpty() && now - FLastKeyMs >= FTimeout)
        FBuffer.clear();
    FLastKeyMs = now;
    FBuffer += typed;
    if (count <= 0)
        return -1;

    int32_t start = focusedIndex;
    if (FBuffer.size() == typed.size())
        ++start;
    if (start < 0 || start >= count)
        start = start < 0 ? 0 : start % count;

    const QString lowerBuffer = FLocale.toLower(FBuffer);
    for (int32_t n = 0; n < count; ++n) {
        const auto index = static_cast<int32_t>((static_cast<int64_t>(start) + n) % count);
        if (Matches(getText(index), lowerBuffer))
            return index;
    }
    return -1;
}
