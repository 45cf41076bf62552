// Rich-text documents are shown in the viewer and the quick view whatever
// their origin: the reader turns any bytes into text and HTML without
// fault, however deep the groups nest or wherever a control word is cut.
#include "FuzzSupport.h"

#include "viewer/TLRtfReader.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    if (size > 64 * 1024)
        return 0;
    const QByteArray input(reinterpret_cast<const char *>(bytes), qsizetype(size));
    (void)TLRtfReader::LooksLikeRtf(input);
    const QString text = TLRtfReader::RtfToText(input);
    const QString html = TLRtfReader::RtfToHtml(input);
    // Markup from the document never reaches the HTML unescaped.
    if (!text.contains(u'<') && html.contains(QStringLiteral("<script")))
        std::abort();
    return 0;
}
