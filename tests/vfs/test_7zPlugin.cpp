// Loading the 7-Zip library: the real 7z.so, a library that is not one, a
// missing file, and small stand-ins compiled here for the refusals a real
// library never shows.
#include "vfs/sevenzip/u7zInArchive.h"

#include "TestSupport.h"

#include "platform/nativefs/TLNativePath.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <dlfcn.h>

using namespace testsupport;

namespace {

QString LibPath()
{
    return Default7zLibraryPath();
}

// Message of the E7zError that f raises; empty when it raises none.
template <class F> QString ErrorOf(F &&f)
{
    try {
        f();
    } catch (const E7zError &e) {
        return e.Message();
    }
    return {};
}

// A shared library exporting CreateObject and GetModuleProp (answering
// interfaceType), and GetHandlerProperty when withHandler is set.
QString BuildStandIn(const QString &dir, const QString &name, int interfaceType, bool withHandler)
{
    const QString src = dir + QLatin1Char('/') + name + QStringLiteral(".c");
    const QString lib = dir + QLatin1Char('/') + name + QStringLiteral(".so");
    QByteArray code = "#include <stdint.h>\n"
                      "typedef struct { uint16_t vt, r1, r2, r3; uint64_t v; } PV;\n"
                      "int CreateObject(const void *c, const void *i, void **o) { (void)c; (void)i; *o = 0; "
                      "return 0x80004005; }\n"
                      "int GetModuleProp(uint32_t id, PV *v) { v->vt = id == 0 ? 19 : 0; v->v = TYPE; return 0; }\n";
    if (withHandler)
        code += "int GetHandlerProperty(uint32_t id, PV *v) { (void)id; v->vt = 0; return 0; }\n";
    if (!WriteFile(src, code))
        return {};
    const TRunResult r =
        Run(QStringLiteral("cc"), {QStringLiteral("-shared"), QStringLiteral("-fPIC"),
                                   QStringLiteral("-DTYPE=%1").arg(interfaceType), QStringLiteral("-o"), lib, src});
    EXPECT_EQ(r.ExitCode, 0) << r.StdErr.toStdString();
    return r.ExitCode == 0 ? lib : QString();
}

bool IsLoaded(const QString &lib)
{
    void *h = dlopen(QFile::encodeName(lib).constData(), RTLD_NOW | RTLD_NOLOAD);
    if (h)
        dlclose(h);
    return h != nullptr;
}

} // namespace

TEST(T7zPlugin, RefusesWhatIsNotTheLibraryWithItsTexts)
{
    QTemporaryDir dir;
    const QString missing = dir.path() + QStringLiteral("/nothing/7z.so");
    QString text = ErrorOf([&] { CreateInArchive(missing); });
    EXPECT_TRUE(text.endsWith(QStringLiteral("\r\nError loading library ") + missing)) << text.toStdString();
    EXPECT_GT(text.indexOf(QLatin1String("\r\n")), 0) << "the system's text comes first";

    QString zlib;
    for (const char *p : {"/lib/x86_64-linux-gnu/libz.so.1", "/usr/lib/x86_64-linux-gnu/libz.so.1"})
        if (QFileInfo::exists(QString::fromLatin1(p)))
            zlib = QString::fromLatin1(p);
    ASSERT_FALSE(zlib.isEmpty());
    EXPECT_EQ(ErrorOf([&] { CreateInArchive(zlib); }), zlib + QStringLiteral(" is not a 7z library"));

    const QString noHandler = BuildStandIn(dir.path(), QStringLiteral("nohandler"), 0, false);
    ASSERT_FALSE(noHandler.isEmpty());
    EXPECT_EQ(ErrorOf([&] { CreateInArchive(noHandler); }), noHandler + QStringLiteral(" is not a Format library"));
    EXPECT_FALSE(IsLoaded(noHandler)) << "a refused library is not kept";

    // Interfaces with a virtual destructor: every call would land one slot off.
    const QString oldLayout = BuildStandIn(dir.path(), QStringLiteral("oldlayout"), 1, true);
    ASSERT_FALSE(oldLayout.isEmpty());
    EXPECT_FALSE(ErrorOf([&] { CreateInArchive(oldLayout); }).isEmpty());
    EXPECT_FALSE(IsLoaded(oldLayout));

    // The stand-in with the right layout loads, and its failing CreateObject
    // surfaces as an error of the first call needing it, not a crash.
    const QString fake = BuildStandIn(dir.path(), QStringLiteral("fake"), 0, true);
    ASSERT_FALSE(fake.isEmpty());
    T7zRef<I7zInArchive> arc = CreateInArchive(fake, Make7zFormatClassID(7));
    EXPECT_EQ(ErrorOf([&] { arc->GetNumberOfItems(); }), SystemMessageText(E_FAIL));
    arc.Reset();
    EXPECT_EQ(int(g7zLiveObjects), 0);
}

TEST(T7zPlugin, OurInterfaceIdsAreTheLibrarys)
{
    void *h = dlopen(QFile::encodeName(LibPath()).constData(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(h, nullptr) << dlerror();
    const struct
    {
        const char *symbol;
        GUID ours;
    } ids[] = {
        {"IID_IProgress", IID_IProgress},
        {"IID_ISequentialInStream", IID_ISequentialInStream},
        {"IID_ISequentialOutStream", IID_ISequentialOutStream},
        {"IID_IInStream", IID_IInStream},
        {"IID_IOutStream", IID_IOutStream},
        {"IID_IStreamGetSize", IID_IStreamGetSize},
        {"IID_IOutStreamFinish", IID_IOutStreamFinish},
        {"IID_ICryptoGetTextPassword", IID_ICryptoGetTextPassword},
        {"IID_ICryptoGetTextPassword2", IID_ICryptoGetTextPassword2},
        {"IID_ISetProperties", IID_ISetProperties},
        {"IID_IArchiveOpenCallback", IID_IArchiveOpenCallback},
        {"IID_IArchiveExtractCallback", IID_IArchiveExtractCallback},
        {"IID_IArchiveOpenVolumeCallback", IID_IArchiveOpenVolumeCallback},
        {"IID_IArchiveOpenSetSubArchiveName", IID_IArchiveOpenSetSubArchiveName},
        {"IID_IInArchive", IID_IInArchive},
        {"IID_IArchiveUpdateCallback", IID_IArchiveUpdateCallback},
        {"IID_IOutArchive", IID_IOutArchive},
    };
    for (const auto &id : ids) {
        SCOPED_TRACE(id.symbol);
        const auto *theirs = static_cast<const GUID *>(dlsym(h, id.symbol));
        ASSERT_NE(theirs, nullptr);
        EXPECT_TRUE(*theirs == id.ours);
    }
    dlclose(h);
}

TEST(T7zPlugin, ListsTheFormatsWithClassIds)
{
    T7zArchive lib(LibPath());
    const QList<T7zFormatInfo> formats = lib.Formats();
    ASSERT_GT(formats.size(), 20);
    const struct
    {
        const char *name;
        uint8_t id;
        bool canUpdate;
    } expected[] = {{"zip", 0x01, true},   {"7z", 0x07, true}, {"tar", 0xEE, true}, {"gzip", 0xEF, true},
                    {"bzip2", 0x02, true}, {"xz", 0x0C, true}, {"wim", 0xE6, true}, {"Iso", 0xE7, false}};
    for (const auto &e : expected) {
        SCOPED_TRACE(e.name);
        const auto it = std::find_if(formats.begin(), formats.end(),
                                     [&](const T7zFormatInfo &f) { return f.Name == QLatin1String(e.name); });
        ASSERT_NE(it, formats.end());
        EXPECT_TRUE(it->ClassID == Make7zFormatClassID(e.id));
        EXPECT_EQ(it->CanUpdate, e.canUpdate);
        EXPECT_FALSE(it->Extension.isEmpty());
    }
    // The library's own first handler is what an object without a class id
    // opens.
    EXPECT_TRUE(lib.ClassID() == Make7zFormatClassID(0x07));
    EXPECT_EQ(lib.Name(), QStringLiteral("7z"));
}

TEST(T7zPlugin, LibraryPathFollowsTheSettingThenTheSystem)
{
    QTemporaryDir dir;
    const QString mine = dir.path() + QStringLiteral("/7z.so");
    ASSERT_TRUE(WriteFile(mine, "x"));
    EXPECT_EQ(Default7zLibraryPath(mine), mine);
    // A setting naming nothing falls through to Debian's library (no copy
    // below the test program's folder).
    EXPECT_EQ(Default7zLibraryPath(dir.path() + QStringLiteral("/missing.so")), QStringLiteral("/usr/lib/p7zip/7z.so"));
    EXPECT_EQ(Default7zLibraryPath(), QStringLiteral("/usr/lib/p7zip/7z.so"));
}

TEST(T7zPlugin, NamesThatAreNotUtf8CrossTheBoundaryBothWays)
{
    // The library keeps a stray byte b as U+EF00+b; we keep it as U+DC00+b.
    const QByteArray native("caf\xe9-\xff.7z.001");
    const QString ours = FromNativePath(native);
    const std::wstring library = PathToLibraryText(ours).toStdWString();
    EXPECT_EQ(library, std::wstring(L"caf\xEFE9-\xEFFF.7z.001"));
    EXPECT_EQ(ToNativePath(WideToPath(library.c_str())), native);
    // Text outside the Basic Multilingual Plane is no escape.
    EXPECT_EQ(WideToPath(L"\U0001F600x"), QString::fromUtf8("\xF0\x9F\x98\x80x"));
}
