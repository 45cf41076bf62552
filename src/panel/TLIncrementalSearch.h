// Type-ahead of the file panel's lists: typed characters focus the next item
// whose column-0 text starts with them. Free of widgets: the list layer feeds
// key presses, the item count and the texts, and moves the focus itself.
#pragma once

#include <QLocale>
#include <QString>

#include <cstdint>
#include <functional>

class TIncrementalSearch
{
public:
    // Milliseconds from a monotonic clock.
    using TClock = std::function<int64_t()>;
    // The column-0 text of an item (the layer's OnLVQueryGetText).
    using TGetText = std::function<QString(int32_t index)>;

    static constexpr int32_t kDefaultTimeoutMs = 1000;

    // Without a clock the steady clock is used. The layer may as well run its
    // own timer and call Timeout(); both end the search the same way.
    explicit TIncrementalSearch(TClock clock = {}, int32_t timeoutMs = kDefaultTimeoutMs);

    // Whether a key's text takes part: non-empty, every character code 32 or
    // higher and not a control character.
    static bool IsSearchChar(const QString &typed);

    // One key press. Answers the index to focus, or -1 when the key is not
    // consumed (not printable, no text source, empty list or no match; a non-printable key
    // leaves the buffer alone, an unmatched one stays in it). The search
    // starts at the focused index, one further when the buffer holds a single
    // character (so the same letter again moves on), and wraps.
    int32_t KeyPress(const QString &typed, int32_t focusedIndex, int32_t count,
                     const TGetText &getText);

    // The timer fired or the item count was set: the buffer is emptied.
    void Timeout();
    void ItemsCountChanged() { Timeout(); }

    const QString &Buffer() const { return FBuffer; }
    int32_t TimeoutMs() const { return FTimeout; }

private:
    bool Matches(const QString &text, const QString &lowerBuffer) const;

    QString FBuffer;
    int32_t FTimeout;
    TClock FClock;
    int64_t FLastKeyMs = 0;
    QLocale FLocale;
};
