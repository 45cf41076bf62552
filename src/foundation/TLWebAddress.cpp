/*
 * Accepts only valid http or https addresses with a host, and passes localised texts through that
 * test after strict parsing.
 */
#include "foundation/TLWebAddress.h"

#include "platform/lang/TLLanguage.h"

bool TLIsWebAddress(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

QUrl TLWebPageAddress(const char *constName)
{
    const QUrl url(TLText(constName).trimmed(), QUrl::StrictMode);
    return TLIsWebAddress(url) ? url : QUrl();
}
