/*
 * Splits command-line text into tokens and finds the folders meant for the two panes.
 * WideGetParamStr is the one scanner: counting, indexing and listing call it repeatedly, each call
 * resuming where the last one stopped, and take an empty token as the end. Text and ready-split
 * arguments both become a list with this executable at entry 0. PaneSwitchPaths alone decides
 * which entries hold paths, so resolving and parsing agree. Relative paths must go through
 * TLResolvePaneSwitchPaths before HandleParam, which passes them on unresolved.
 */
#include "app/UHandleNonCMDParams.h"

#include "platform/nativefs/TLNativePath.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>

#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

namespace {

bool IsSeparator(QChar c)
{
    return c.unicode() < 33;
}

const QChar kQuote = u'"';

// Writes side only when t is a switch; otherwise the caller's value stays.
bool IsPaneSwitch(const QString &t, TLPaneSide &side)
{
    if (t.compare(QLatin1String("-TLLeft"), Qt::CaseInsensitive) == 0)
        side = TLPaneSide::Left;
    else if (t.compare(QLatin1String("-TLRight"), Qt::CaseInsensitive) == 0)
        side = TLPaneSide::Right;
    else
        return false;
    return true;
}

// Where the paths of the pane switches stand in a token list, and for which
// side: only when entry 1 is a switch; a second pair at entries 3/4.
std::vector<std::pair<TLPaneSide, qsizetype>> PaneSwitchPaths(const QStringList &tokens)
{
    std::vector<std::pair<TLPaneSide, qsizetype>> out;
    TLPaneSide side = TLPaneSide::Left;
    if (tokens.size() < 2 || !IsPaneSwitch(tokens[1], side))
        return out;
    // Index 2 may lie past the end: a lone "-TLLeft" makes a list of two entries, so readers must
    // check it. The second pair is taken only with five entries, so index 4 exists.
    out.emplace_back(side, 2);
    if (tokens.size() >= 5 && IsPaneSwitch(tokens[3], side))
        out.emplace_back(side, 4);
    return out;
}

} // namespace

qsizetype WideGetParamStr(QStringView text, qsizetype pos, QString &param)
{
    const qsizetype n = text.size();
    pos = qBound<qsizetype>(0, pos, n);
    // Separators and empty "" pairs before the token.
    for (;;) {
        while (pos < n && IsSeparator(text[pos]))
            ++pos;
        if (pos + 1 < n && text[pos] == kQuote && text[pos + 1] == kQuote)
            pos += 2;
        else
            break;
    }

    // Measure first, then copy once.
    qsizetype len = 0;
    qsizetype p = pos;
    // Both passes must step alike, or len no longer fits what is copied. For x"a b"y z the token
    // is "xa by", len is 5 and the answer is 7, the space before z. An unclosed quote runs to the
    // end of the text.
    while (p < n && !IsSeparator(text[p])) {
        if (text[p] == kQuote) {
            ++p;
            while (p < n && text[p] != kQuote) {
                ++len;
                ++p;
            }
            if (p < n)
                ++p; // the closing quote
        } else {
            ++len;
            ++p;
        }
    }

    param.clear();
    param.reserve(len);
    p = pos;
    while (p < n && !IsSeparator(text[p])) {
        if (text[p] == kQuote) {
            ++p;
            while (p < n && text[p] != kQuote)
                param.append(text[p++]);
            if (p < n)
                ++p;
        } else {
            param.append(text[p++]);
        }
    }
    return p;
}

int32_t WideNonCmdParamCount(const QString &nonCmd)
{
    QString token;
    // Token 0 is read and dropped, so "prog a b" counts 2.
    qsizetype pos = WideGetParamStr(nonCmd, 0, token);
    int32_t count = 0;
    for (;;) {
        pos = WideGetParamStr(nonCmd, pos, token);
        if (token.isEmpty())
            return count;
        ++count;
    }
}

QString WideNonCmdParamStr(int32_t index, const QString &nonCmd)
{
    if (index == 0)
        return WideGetModuleFileName();
    if (index < 0)
        return {};
    QString token;
    qsizetype pos = 0;
    for (int32_t i = 0; i <= index; ++i) {
        pos = WideGetParamStr(nonCmd, pos, token);
        if (token.isEmpty())
            return {};
    }
    return token;
}

QString WideGetModuleFileName()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
    // Qt knows the path only once the application object exists; earlier calls resolve the
    // kernel's link instead.
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

QStringList TLParamTokens(const QString &commandLine)
{
    QStringList tokens{WideGetModuleFileName()};
    QString token;
    qsizetype pos = WideGetParamStr(commandLine, 0, token);
    for (;;) {
        pos = WideGetParamStr(commandLine, pos, token);
        if (token.isEmpty())
            return tokens;
        tokens << token;
    }
}

QStringList TLArgumentTokens(const QStringList &arguments)
{
    QStringList tokens{WideGetModuleFileName()};
    for (qsizetype i = 1; i < arguments.size(); ++i)
        if (!arguments[i].isEmpty())
            tokens << arguments[i];
    return tokens;
}

TLPaneParams TLParsePaneParams(const QStringList &tokens)
{
    TLPaneParams out;
    // value() gives an empty string for a switch without a path, which leaves that pane alone.
    for (const auto &[side, at] : PaneSwitchPaths(tokens))
        (side == TLPaneSide::Left ? out.Left : out.Right) = tokens.value(at);
    return out;
}

QString TLPaneSwitchPath(const QString &text, const QString &workingFolder)
{
    // An empty text must stay empty; joined to the working folder it would open that folder.
    if (text.isEmpty() || text.startsWith(u'/') || text.startsWith(QLatin1String("::")))
        return text;
    if (text.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
        // "file:///p", "file://localhost/p" or "file:/p"; one of another host
        // is no local path and stays for the pane to refuse.
        QStringView rest = QStringView(text).mid(5);
        if (rest.startsWith(QLatin1String("//"))) {
            rest = rest.mid(2);
            const qsizetype slash = rest.indexOf(u'/');
            const QStringView host = slash < 0 ? rest : rest.left(slash);
            if (!host.isEmpty() && host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0)
                return text;
            rest = slash < 0 ? QStringView() : rest.mid(slash);
        }
        // Something like "file:docs" has no absolute path and stays unchanged.
        if (!rest.startsWith(u'/'))
            return text;
        return FromNativePath(QByteArray::fromPercentEncoding(ToNativePath(rest.toString())));
    }
    // Another address: its scheme, then "://".
    static const QRegularExpression address(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    // The "://" is required, so a file named "a:b" still counts as relative. Without a known
    // working folder the text stays relative.
    if (address.match(text).hasMatch() || workingFolder.isEmpty())
        return text;
    return workingFolder.endsWith(u'/') ? workingFolder + text : workingFolder + u'/' + text;
}

QStringList TLResolvePaneSwitchPaths(const QStringList &tokens, const QString &workingFolder)
{
    QStringList out = tokens;
    for (const auto &[side, at] : PaneSwitchPaths(tokens))
        if (at < out.size())
            out[at] = TLPaneSwitchPath(out[at], workingFolder);
    return out;
}

QString TLWorkingFolder()
{
    // getcwd rather than Qt's reading, which does not keep bytes that are
    // not UTF-8.
    std::vector<char> buffer(4096);
    for (;;) {
        if (::getcwd(buffer.data(), buffer.size()))
            return FromNativePath(QByteArray(buffer.data()));
        // Only ERANGE means the buffer was too small; other errors, such as a deleted folder, give
        // an empty answer. The size doubles from 4096 bytes, and the last try uses 2 MiB.
        if (errno != ERANGE || buffer.size() > (1u << 20))
            return {};
        buffer.resize(buffer.size() * 2);
    }
}

void HandleParam(const QStringList &tokens, const TLChangePathFn &changePath)
{
    const TLPaneParams p = TLParsePaneParams(tokens);
    // Calling an empty std::function would throw.
    if (!changePath)
        return;
    if (!p.Left.isEmpty())
        changePath(TLPaneSide::Left, p.Left);
    if (!p.Right.isEmpty())
        changePath(TLPaneSide::Right, p.Right);
}

void HandleParam(const QString &params, const TLChangePathFn &changePath)
{
    HandleParam(TLParamTokens(params), changePath);
}
