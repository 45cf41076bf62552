#include "app/UHandleNonCMDParams.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {

bool IsSeparator(QChar c)
{
    return c.unicode() < 33;
}

const QChar kQuote = u'"';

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
    if (tokens.size() < 2)
        return out;
    auto isSwitch = [](const QString &t, const char *name) {
        return t.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
    };
    auto isPaneSwitch = [&](const QString &t) { return isSwitch(t, "-TLLeft") || isSwitch(t, "-TLRight"); };
    if (!isPaneSwitch(tokens[1]))
        return out;
    auto take = [&](qsizetype switchAt) {
        const QString path = tokens.value(switchAt + 1);
        if (isSwitch(tokens[switchAt], "-TLLeft"))
            out.Left = path;
        else if (isSwitch(tokens[switchAt], "-TLRight"))
            out.Right = path;
    };
    take(1);
    if (tokens.size() >= 5)
        take(3);
    return out;
}

void HandleParam(const QStringList &tokens, const TLChangePathFn &changePath)
{
    const TLPaneParams p = TLParsePaneParams(tokens);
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
