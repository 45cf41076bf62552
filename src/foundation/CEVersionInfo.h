// Reader of a file's version resource. Windows executables and libraries
// (.exe, .dll) found on Linux disks are read by our own PE resource parser;
// the program's own executable answers the build's product name and version;
// every other file gives empty properties.
#pragma once

#include <QByteArray>
#include <QString>

class TCEVersionInfo
{
public:
    explicit TCEVersionInfo(const QString &fileName);

    const QString &CompanyName() const { return FCompanyName; }
    const QString &FileDescription() const { return FFileDescription; }
    const QString &FileVersion() const { return FFileVersion; }
    const QString &Internalname() const { return FInternalname; }
    const QString &LegalCopyright() const { return FLegalCopyright; }
    const QString &LegalTradeMarks() const { return FLegalTradeMarks; }
    const QString &OriginalFilename() const { return FOriginalFilename; }
    const QString &ProductName() const { return FProductName; }
    const QString &ProductVersion() const { return FProductVersion; }
    const QString &Comments() const { return FComments; }
    const QString &MajorVersion() const { return FMajorVersion; }
    const QString &MinorVersion() const { return FMinorVersion; }
    const QString &Release() const { return FRelease; }
    const QString &Build() const { return FBuild; }
    const QString &PrivateBuild() const { return FPrivateBuild; }
    const QString &SpecialBuild() const { return FSpecialBuild; }

    // Splits a file version into its four parts (see the .cpp); exposed for tests.
    static void SplitFileVersion(const QString &fileVersion, QString &major, QString &minor, QString &release,
                                 QString &build);

private:
    void GetInfo(const QString &fileName);
    // The build's name and version, for the program's own executable.
    void GetOwnExecutableInfo();
    // The string table of a raw version block (VS_VERSIONINFO).
    void GetBlockInfo(const QByteArray &block);

    QString FCompanyName, FFileDescription, FFileVersion, FInternalname, FLegalCopyright, FLegalTradeMarks,
        FOriginalFilename, FProductName, FProductVersion, FComments, FMajorVersion, FMinorVersion, FRelease, FBuild,
        FPrivateBuild, FSpecialBuild;
};

// The raw version block (VS_VERSIONINFO) of a PE file's RT_VERSION resource;
// empty when the file is not a PE file or has none. Every offset and length
// read from the file is checked against its size.
QByteArray ReadPEVersionResource(const QString &fileName);

// Looks a sub-block up in a raw version block, the way the system's
// VerQueryValue does ("\\VarFileInfo\\Translation",
// "\\StringFileInfo\\040904b0\\CompanyName"); keys compare without regard
// to case. False when the path does not exist.
bool VersionBlockQueryValue(const QByteArray &block, const QString &subBlock, QByteArray &value, bool &isText);
