// The update-information server of the update-check tests: a real HTTP
// server on the loopback address (updateserver.py), serving the files of a
// temporary folder, "/status/<code>" and "/hang" (never answers).
#pragma once

#include "ScriptServer.h"

#include <QString>

#include <gtest/gtest.h>

namespace updatetest {

class TUpdateServer : public testsupport::TScriptServer
{
public:
    TUpdateServer() : TScriptServer("launcher/updateserver.py") {}
    QString Url(const QString &path) const { return QStringLiteral("http://127.0.0.1:%1/%2").arg(Port()).arg(path); }
    void Serve(const QString &name, const QByteArray &body) { ASSERT_TRUE(WriteFile(name, body)); }
};

inline QByteArray InfoFile(const QString &product, const QString &version)
{
    QByteArray out = "<HTML><HEAD>\r\n";
    if (!product.isEmpty())
        out += "<META NAME=\"mxProduct\" CONTENT=\"" + product.toUtf8() + "\">\r\n";
    if (!version.isEmpty())
        out += "<META NAME=\"mxVersion\" CONTENT=\"" + version.toUtf8() + "\">\r\n";
    out += "<META NAME=\"mxDownload\" CONTENT=\"https://example.invalid/setup.exe\">\r\n</HEAD></HTML>\r\n";
    return out;
}

} // namespace updatetest
