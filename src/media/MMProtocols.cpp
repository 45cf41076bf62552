/*
 * Looks up the text before the first colon in a fixed scheme list.
 */
#include "media/MMProtocols.h"

bool IsMMProtocol(const QString &Path)
{
    static const QString kSchemes = QStringLiteral(
        ";bluray;cache;concat;crypto;data;file;ftp;hls+http;hls+file;http;https;mms;mmsh;pipe;rtmp;rtmpe;rtmps;"
        "rtmpt;rtmpte;rtmpts;sftp;rtp;rtsp;sctp;srtp;tcp;tls;udp;unix;");
    const qsizetype colon = Path.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return false;
    // The semicolons force a whole-name match: "http:" probes ";http;", but "htt:" probes ";htt;"
    // and fails.
    const QString probe = QLatin1Char(';') + Path.left(colon) + QLatin1Char(';');
    return kSchemes.contains(probe, Qt::CaseSensitive);
}
