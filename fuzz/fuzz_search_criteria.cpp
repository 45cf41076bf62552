// Search criteria files are saved by the search form and loaded back, and
// may come from anywhere. Whatever the bytes: loaded without fault, and the
// form state they give saves into a file that loads back as the same state.
#include "FuzzSupport.h"

#include "panel/frmLVSearchCriteria.h"
#include "platform/ini/TLIniFile.h"

#include <cstdint>
#include <cstdlib>

namespace {

// The state as the form shows it: times to the second, as they are saved.
QStringList Shown(const TSearchFormState &s)
{
    QStringList out{s.FileMasks,
                    s.FolderList,
                    QString::number(s.Depth),
                    QString::number(s.DepthCustom),
                    s.Content,
                    QString::number(s.CaseSensitive),
                    QString::number(s.WholeWord),
                    QString::number(s.Negate),
                    QString::number(s.DateMode),
                    QString::number(s.SizeDontCare),
                    QString::number(s.SizeNum1),
                    QString::number(s.SizeUnit1),
                    QString::number(s.SizeNum2),
                    QString::number(s.SizeUnit2)};
    for (const TSearchDateRow &r : s.Dates)
        out << QString::number(r.Checked) + r.DateFrom.toString(Qt::ISODate) + r.TimeFrom.toString(Qt::ISODate) +
                   r.DateTo.toString(Qt::ISODate) + r.TimeTo.toString(Qt::ISODate);
    for (const TSearchAttrState a : s.Attributes)
        out << QString::number(a);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    if (size > 16 * 1024)
        return 0;
    const QString path = fuzzsupport::WorkFolder() + QStringLiteral("/criteria.ini");
    if (!fuzzsupport::WriteBytes(path, reinterpret_cast<const char *>(bytes), size))
        std::abort();
    TMemIniFile ini(path);
    TSearchFormState state;
    LoadSearchCriteria(ini, state);
    // Dates and times the file lacks are today's and now: they are written
    // and read back, so a second round must change nothing.
    SaveSearchCriteria(ini, state);
    TSearchFormState once;
    LoadSearchCriteria(ini, once);
    SaveSearchCriteria(ini, once);
    TSearchFormState twice;
    LoadSearchCriteria(ini, twice);
    if (Shown(once) != Shown(twice)) {
        std::fprintf(stderr, "once:  %s\ntwice: %s\n", qPrintable(Shown(once).join(u'|')),
                     qPrintable(Shown(twice).join(u'|')));
        std::abort();
    }
    QByteArray hex;
    (void)SearchHexToBytes(state.Content, hex);
    return 0;
}
