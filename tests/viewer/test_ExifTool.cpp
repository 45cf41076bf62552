// The ExifTool link: the answer parser over canned JSON, the real tool over
// JPEG, MP3 and MP4 files made here, file names that must reach the tool
// whole, and a stand-in tool that answers late.
#include <gtest/gtest.h>

#include "../support/TestSupport.h"
#include "platform/core/TLExceptions.h"
#include "platform/nativefs/TLNativePath.h"
#include "viewer/meta/TLExifTool.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <csignal>

using testsupport::WriteFile;

namespace {

// Searches the PATH on every call. The result is an empty string when the tool is absent, which is
// what the fixture below tests to skip its cases.
QString RealExifTool()
{
    return QStandardPaths::findExecutable(QStringLiteral("exiftool"));
}

// Runs a program to its end and blocks meanwhile. A failure is recorded here with the program's
// output but does not stop the calling test, so callers wrap the result in ASSERT_TRUE.
bool RunTool(const QString &program, const QStringList &args)
{
    QProcess p;
    // Standard error is folded into standard output, so the one readAll() in the failure message
    // also shows what the program complained about.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    // waitForFinished() is also false when the program could not be started, so a missing tool
    // ends up here as well as a run of more than 60 seconds. The exit code is looked at only after
    // the process has finished.
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " failed: " << p.readAll().toStdString();
        return false;
    }
    return true;
}

// A JPEG with a position near Paris, orientation 6 and a title.
bool MakeTaggedJpeg(const QString &path)
{
    // The order matters: the picture must exist before tags can be written to it, and && skips the
    // tagging when the first step fails. Arguments go over as a list without a shell, so the
    // blanks and the equals sign in the title stay inside one argument. "-Orientation#=6" sets the
    // raw number instead of the printed text, and "-overwrite_original" keeps the tool from
    // leaving a backup copy next to the file.
    return RunTool(QStringLiteral("convert"),
                   {QStringLiteral("-size"), QStringLiteral("32x24"), QStringLiteral("xc:skyblue"), path}) &&
           RunTool(RealExifTool(), {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                                    QStringLiteral("-GPSLatitude=48.85"), QStringLiteral("-GPSLatitudeRef=N"),
                                    QStringLiteral("-GPSLongitude=2.35"), QStringLiteral("-GPSLongitudeRef=E"),
                                    QStringLiteral("-Orientation#=6"), QStringLiteral("-Title=Quai = Seine"), path});
}


// A stand-in tool speaking the stay-open protocol: it reads the echo,
// language and file lines, and answers each numbered "-execute<n>" with the
// given shell lines ($ack, $file and $n are set); a bare "-execute" ends it.
bool WriteFakeExifTool(const QString &path, const char *executeBody)
{
    // The given body is spliced in as the rest of the "-execute*" branch, so it has to close that
    // branch itself with ";;". For "-execute7" the prefix is cut off and n is 7; for a bare
    // "-execute" n is empty and the script exits with 0. Any line no other branch takes is kept as
    // the file, so the last such line before the execute counts. "IFS= read -r" keeps outer blanks
    // and backslashes as sent. The value after "-stay_open" is read but has no effect.
    const QByteArray script = QByteArray("#!/bin/sh\n"
                                         "while IFS= read -r line; do\n"
                                         "  case \"$line\" in\n"
                                         "    -echo1) IFS= read -r ack ;;\n"
                                         "    -lang) IFS= read -r lang ;;\n"
                                         "    -stay_open) IFS= read -r v ;;\n"
                                         "    -execute*)\n"
                                         "      n=${line#-execute}\n"
                                         "      [ -n \"$n\" ] || exit 0\n") +
                              executeBody +
                              "    *) file=$line ;;\n"
                              "  esac\n"
                              "done\n";
    // The owner's execute bit has to be set after writing, because the script is started directly
    // by its path and not handed to a shell.
    return WriteFile(path, script) &&
           QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace

// ---------------------------------------------------------------------------
// Parser

struct TParseCase
{
    // Printed with a mismatch, since a failing row is otherwise not identified.
    const char *Name;
    QByteArray Json;
    // A group is an entry with its bare name, followed by its tags as "name=description=value",
    // with "=number" added only when the answer has a "num" member. Orientation 6 thus gives
    // "Orientation=Orientation=Rotate 90 CW=6".
    QStringList All; // TagsAll after parsing
};

// Feeds canned answers straight to ParseJSON, so no tool is needed. Rejected input is expected to
// leave an empty list, not a partial one.
TEST(ExifToolParse, AnswersBecomeGroupLists)
{
    // In the first row the answer has "Other" before "Image" but the expected list has them the
    // other way round, while FileName and Directory keep the order of the answer. In the control
    // character row a decoded tab is expected as two characters, a backslash and a t, so no entry
    // holds a real line break.
    const TParseCase cases[] = {
        {"one object, groups in table order, tags in answer order",
         "[{\n\"SourceFile\": \"/x.jpg\",\n"
         "\"Other\": {\"FileName\": {\"desc\": \"File Name\", \"val\": \"x.jpg\"},\n"
         "            \"Directory\": {\"desc\": \"Directory\", \"val\": \"/\"}},\n"
         "\"Image\": {\"Orientation\": {\"desc\": \"Orientation\", \"num\": 6, \"val\": \"Rotate 90 CW\"},\n"
         "            \"ExifByteOrder\": {\"desc\": \"Exif Byte Order\", \"num\": \"MM\", \"val\": \"Big\"}}\n}]\n",
         {"Image", "Orientation=Orientation=Rotate 90 CW=6", "ExifByteOrder=Exif Byte Order=Big=MM", "Other",
          "FileName=File Name=x.jpg", "Directory=Directory=/"}},
        {"two objects: nothing", "[{\n\"Other\": {}\n},\n{\"Other\": {}\n}]\n", {}},
        {"not an array: nothing", "{\n\"Other\": {\"A\": {\"desc\": \"A\", \"val\": 1}}\n}\n", {}},
        {"an array holding a non-object: nothing", "[\n1\n]\n", {}},
        {"broken JSON: nothing", "[{\n\"Other\": {\"A\": \n", {}},
        {"a single line: nothing", "[{\"Other\": {\"A\": {\"desc\": \"A\", \"val\": 1}}}]", {}},
        {"unknown group and a group differing in case are skipped",
         "[{\n\"Foo\": {\"A\": {\"desc\": \"A\", \"val\": 1}},\n\"image\": {\"B\": {\"desc\": \"B\", \"val\": 2}},\n"
         "\"Time\": {\"C\": {\"desc\": \"C\", \"val\": 3}}\n}]\n",
         {"Time", "C=C=3"}},
        {"a group without tags is its name alone", "[{\n\"Camera\": {}\n}]\n", {"Camera"}},
        {"deeper members add nothing",
         "[{\n\"Audio\": {\"A\": {\"desc\": \"A\", \"val\": \"v\", \"extra\": {\"desc\": \"X\", \"val\": \"Y\"}},\n"
         "            \"Arr\": [{\"desc\": \"D\", \"val\": \"E\"}], \"Plain\": 5}\n}]\n",
         {"Audio", "A=A=v"}},
        {"control characters escaped, lists joined, numbers as printed",
         "[{\n\"Document\": {\"T\": {\"desc\": \"Tab\\there\", \"val\": \"a\\nb\\rc\\bd\\fe\"},\n"
         "               \"K\": {\"desc\": \"Keywords\", \"val\": [\"one\", \"two\", 3]},\n"
         "               \"F\": {\"desc\": \"F\", \"val\": 12.57, \"num\": -0.5},\n"
         "               \"U\": {\"desc\": \"\\u00c9t\\u00e9\", \"val\": \"\\\"q\\\"\"}}\n}]\n",
         {"Document", "T=Tab\\there=a\\nb\\rc\\bd\\fe", "K=Keywords=one, two, 3", "F=F=12.57=-0.5",
          QStringLiteral("U=\u00C9t\u00E9=\"q\"")}},
    };
    for (const TParseCase &c : cases) {
        // A new object for each row, so groups of one answer cannot make the next row pass or
        // fail.
        TExifToolStayOpen et;
        et.ParseJSON(c.Json);
        EXPECT_EQ(et.TagsAll(), c.All) << c.Name;
    }
}

// The flat list cannot tell a separator from an equals sign in the text: "Title=Title=a=b=c" has
// several readings. The record lookup has to return the description and value uncut.
TEST(ExifToolParse, RecordsKeepValuesWhole)
{
    TExifToolStayOpen et;
    et.ParseJSON("[{\n\"Image\": {\"Title\": {\"desc\": \"Title\", \"val\": \"a=b=c\"},\n"
                 "  \"Orientation\": {\"desc\": \"Orientation\", \"num\": 6, \"val\": \"Rotate 90 CW\"},\n"
                 "  \"Odd\": {\"desc\": \"x = y\", \"val\": \"v\"}}\n}]\n");
    // Group names match exactly, tag names without regard to case.
    TDescValNum t = et.GetExifInfoRecord(QStringLiteral("Image"), QStringLiteral("TITLE"));
    EXPECT_TRUE(t.Exists);
    // The record carries the spelling of the answer, not the upper-case spelling used for the
    // lookup.
    EXPECT_EQ(t.InternalName, QStringLiteral("Title"));
    EXPECT_EQ(t.Value, QStringLiteral("a=b=c"));
    // Without a "num" member the flag is false and the text empty, so callers can tell a missing
    // number from a real one.
    EXPECT_FALSE(t.HasNumericValue);
    EXPECT_TRUE(t.NumericValue.isEmpty());
    t = et.GetExifInfoRecord(CatImage, QStringLiteral("orientation"));
    EXPECT_TRUE(t.HasNumericValue);
    EXPECT_EQ(t.NumericValue, QStringLiteral("6"));
    EXPECT_EQ(t.Value, QStringLiteral("Rotate 90 CW"));
    EXPECT_EQ(et.GetExifInfoRecord(CatImage, QStringLiteral("Odd")).Description, QStringLiteral("x = y"));
    EXPECT_FALSE(et.GetExifInfoRecord(QStringLiteral("image"), QStringLiteral("Title")).Exists);
    EXPECT_FALSE(et.GetExifInfoRecord(CatImage, QStringLiteral("Missing")).Exists);
    // Asking for a group that the answer did not contain gives a record with Exists false, the
    // same as for a missing tag.
    EXPECT_FALSE(et.GetExifInfoRecord(CatVideo, QStringLiteral("Title")).Exists);
    // A new answer drops the old groups.
    et.ParseJSON("[{\n\"Video\": {}\n}]\n");
    EXPECT_FALSE(et.GroupPresent(CatImage));
    EXPECT_FALSE(et.GetExifInfoRecord(CatImage, QStringLiteral("Title")).Exists);
    EXPECT_EQ(et.TagsVideo(), QStringList{QStringLiteral("Video")});
}

// The order of the calls is part of the test: the refusals are checked while ManagePipes still has
// its initial true, and the same setters are tried again after it is switched off.
TEST(ExifToolParse, SettersKeepTheirRules)
{
    TExifToolStayOpen et;
    EXPECT_EQ(et.Language(), QStringLiteral("en"));
    EXPECT_TRUE(et.ManagePipes());
    et.SetExifToolPath(QStringLiteral("/first/exiftool"));
    et.SetExifToolPath(QStringLiteral("/second/exiftool"));
    // The first path stays; the second call neither replaces it nor throws.
    EXPECT_EQ(et.ExifToolPath(), QStringLiteral("/first/exiftool"));
    // Caught by hand instead of with EXPECT_THROW because the message is checked too. ADD_FAILURE
    // is reached only if the setter does not throw.
    try {
        et.SetPipeToWriteTo(5);
        ADD_FAILURE() << "pipe accepted";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Cannot assign pipes if ManagePipes is true"));
    }
    EXPECT_THROW(et.SetPipeToReadFrom(6), Exception);
    try {
        et.SetProcessFromOutside(1234);
        ADD_FAILURE() << "process accepted";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Cannot assign process if ManagePipes is true"));
    }
    // Lifts the ban, so that the process and pipe numbers refused above are now accepted.
    et.SetManagePipes(false);
    EXPECT_NO_THROW(et.SetProcessFromOutside(1234));
    EXPECT_NO_THROW(et.SetPipeToWriteTo(5));
    // Adoption is never acted on: a start is an own process (here: none,
    // since the path does not exist).
    EXPECT_FALSE(et.StartupET(false));
    EXPECT_TRUE(et.ManagePipes());
    // The failed start leaves 0 here and not the 1234 assigned above.
    EXPECT_EQ(et.InternalProcess(), 0);
}

// The error must replace whatever the caller's list held, so the stale line put in first has to be
// gone, and the pair list must carry the same message.
TEST(ExifToolParse, DisplayListOfAFailedRead)
{
    TExifToolStayOpen et;
    et.SetExifToolPath(QStringLiteral("/nonexistent/exiftool"));
    QStringList lst{QStringLiteral("stale=line")};
    TExifPairs pairs;
    EXPECT_FALSE(et.LoadMultimediaInfoET(QStringLiteral("/tmp/x.jpg"), lst, &pairs));
    EXPECT_EQ(lst, QStringList{QStringLiteral("Unexpected error=Error reading from file")});
    // Has to be an ASSERT: with an empty list the index on the next line would be out of range.
    ASSERT_EQ(pairs.size(), 1);
    EXPECT_EQ(pairs[0].second, QStringLiteral("Error reading from file"));
}

// ---------------------------------------------------------------------------
// The real tool

class ExifToolRealTest : public ::testing::Test
{
protected:
    // A skip or a fatal failure in here keeps the test body from running, so the tests can rely on
    // a valid directory and a tool path that is set.
    void SetUp() override
    {
        if (RealExifTool().isEmpty())
            GTEST_SKIP() << "exiftool is not installed";
        ASSERT_TRUE(Dir.isValid());
        Et.SetExifToolPath(RealExifTool());
        // This order is the order of the display list. The "ExifTool" group is left out, which the
        // first test uses to check that unselected groups do not show.
        Et.SetSelectedGroups(
            {CatOther, CatAuthor, CatImage, CatAudio, CatVideo, CatLocation, CatDocument, CatCamera, CatTime});
    }
    // Declared before Et and therefore destroyed after it: the directory and its files are still
    // there while the link is torn down.
    QTemporaryDir Dir;
    TExifToolStayOpen Et;
};

// Sends every request through one Et, so each file also checks that nothing of the file before it
// remains and that the same process goes on answering.
TEST_F(ExifToolRealTest, JpegMp3AndMp4Fixtures)
{
    const QString jpg = Dir.filePath(QStringLiteral("photo.jpg"));
    ASSERT_TRUE(MakeTaggedJpeg(jpg));
    const QString mp3 = Dir.filePath(QStringLiteral("song.mp3"));
    const QString mp4 = Dir.filePath(QStringLiteral("clip.mp4"));
    const QString ffmpeg = QStringLiteral("ffmpeg");
    // The arguments are split at "|" and not at blanks, so "title=Song Title" stays one argument;
    // the output path is appended last. The sound comes from a generated sine tone, so no sample
    // file is needed.
    ASSERT_TRUE(RunTool(ffmpeg, QStringLiteral("-loglevel|error|-y|-f|lavfi|-i|sine=frequency=440:duration=0.3|"
                                               "-metadata|title=Song Title")
                                        .split(QLatin1Char('|'))
                                    << mp3));
    ASSERT_TRUE(RunTool(ffmpeg, QStringLiteral("-loglevel|error|-y|-f|lavfi|-i|color=c=blue:s=64x48:d=0.3|"
                                               "-metadata|title=Clip Title|-pix_fmt|yuv420p")
                                        .split(QLatin1Char('|'))
                                    << mp4));

    QStringList lst;
    ASSERT_TRUE(Et.LoadMultimediaInfoET(jpg, lst)) << Et.LastError().toStdString();
    const TDescValNum lat = Et.GetExifInfoRecord(CatLocation, QStringLiteral("GPSLatitude"));
    const TDescValNum lon = Et.GetExifInfoRecord(QStringLiteral("Location"), QStringLiteral("GPSLongitude"));
    ASSERT_TRUE(lat.HasNumericValue && lon.HasNumericValue);
    // EXIF keeps positions as degrees, minutes and seconds. 48.85 is 48 degrees 51 minutes and
    // 2.35 is 2 degrees 21 minutes, both without a remainder in seconds, so they can be compared
    // this closely.
    EXPECT_DOUBLE_EQ(lat.NumericValue.toDouble(), 48.85);
    EXPECT_DOUBLE_EQ(lon.NumericValue.toDouble(), 2.35);
    const TDescValNum orient = Et.GetExifInfoRecord(CatImage, QStringLiteral("Orientation"));
    EXPECT_EQ(orient.NumericValue, QStringLiteral("6"));
    EXPECT_EQ(orient.Value, QStringLiteral("Rotate 90 CW"));
    EXPECT_EQ(Et.GetExifInfoRecord(CatOther, QStringLiteral("FileName")).Value, QStringLiteral("photo.jpg"));
    EXPECT_EQ(Et.CurrentFilename(), jpg);
    // The display list: selected groups in their order, "Other" captioned
    // "General", the directory with its own separators.
    ASSERT_FALSE(lst.isEmpty());
    // A group heading is its caption with "=-"; the tag lines below it are indented by three
    // blanks.
    EXPECT_EQ(lst.first(), QStringLiteral("General=-"));
    EXPECT_TRUE(lst.contains(QStringLiteral("   Directory=") + QFileInfo(jpg).absolutePath()));
    EXPECT_TRUE(lst.contains(QStringLiteral("   Orientation=Rotate 90 CW")));
    EXPECT_LT(lst.indexOf(QStringLiteral("Image=-")), lst.indexOf(QStringLiteral("Location=-")));
    EXPECT_EQ(lst.indexOf(QStringLiteral("ExifTool=-")), -1); // not a selected group

    for (const auto &[file, title] : {std::pair{mp3, "Song Title"}, std::pair{mp4, "Clip Title"}}) {
        ASSERT_TRUE(Et.GetExifInfo(file)) << file.toStdString();
        // The title is looked up in the audio group for both files, although the clip is made from
        // a picture source alone.
        EXPECT_EQ(Et.GetExifInfoRecord(CatAudio, QStringLiteral("Title")).Value, QLatin1String(title));
        EXPECT_FALSE(Et.GroupPresent(CatLocation)); // nothing left of the photo
        EXPECT_FALSE(Et.GetExifInfoRecord(CatImage, QStringLiteral("Orientation")).Exists);
    }
    // Et still holds the answer for the MP4, the last file of the loop, so this check must come
    // before the next request.
    EXPECT_TRUE(Et.GetExifInfoRecord(CatVideo, QStringLiteral("Duration")).HasNumericValue);
    // Three files have been read by now, all through the one process started for the first.
    EXPECT_EQ(Et.StartCount(), 1);

    // A missing file: no answer lines, no groups; the tool keeps serving.
    EXPECT_FALSE(Et.GetExifInfo(Dir.filePath(QStringLiteral("missing.jpg"))));
    EXPECT_FALSE(Et.GroupPresent(CatOther));
    EXPECT_TRUE(Et.GetExifInfo(jpg));
    EXPECT_EQ(Et.StartCount(), 1);
}

TEST_F(ExifToolRealTest, FileNamesReachTheToolWhole)
{
    const QString src = Dir.filePath(QStringLiteral("src.jpg"));
    ASSERT_TRUE(MakeTaggedJpeg(src));
    const QString names[] = {
        QStringLiteral("\u00E7a \u00E9t\u00E9 \u65E5\u672C.jpg"), // non-ASCII
        QStringLiteral("two  blanks .jpg"),                       // blanks, one at the end of the stem
        QStringLiteral("-o out.jpg"),                             // would be an option
        QStringLiteral("#comment.jpg"),                           // would be a comment line
        QStringLiteral(" lead.jpg"),                              // leading blank
    };
    for (const QString &name : names) {
        ASSERT_TRUE(QFile::copy(src, Dir.filePath(name))) << name.toStdString();
        // Relative names too: the tool always gets the absolute path.
        const QString saved = QDir::currentPath();
        // The current directory belongs to the whole process, and a failing ASSERT leaves the test
        // at once. It is therefore put back before the result is checked.
        QDir::setCurrent(Dir.path());
        const bool ok = Et.GetExifInfo(name);
        QDir::setCurrent(saved);
        ASSERT_TRUE(ok) << name.toStdString() << " " << Et.LastError().toStdString();
        EXPECT_EQ(Et.GetExifInfoRecord(CatOther, QStringLiteral("FileName")).Value, name);
    }

    // A name that is not UTF-8 reaches the tool byte for byte (the tool
    // shows the stray byte as "?").
    {
        QFile f(src);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // The path is joined as raw bytes, since a QString literal could not hold the lone byte
        // E9. The hex escape ends before the "n", which is not a hex digit.
        const QByteArray native = QFile::encodeName(Dir.path()) + "/lat\xE9n.jpg";
        ASSERT_TRUE(testsupport::WriteFileBytes(native, f.readAll()));
        ASSERT_TRUE(Et.GetExifInfo(FromNativePath(native))) << Et.LastError().toStdString();
        EXPECT_EQ(Et.GetExifInfoRecord(CatOther, QStringLiteral("FileName")).Value, QStringLiteral("lat?n.jpg"));
    }

    // A line break would split the name into arguments: refused, nothing
    // written beside it, and the next request still answered.
    for (const QString &name : {QStringLiteral("a\n-o\nwritten.jpg"), QStringLiteral("b\r.jpg")}) {
        const QString path = Dir.filePath(name);
        // The file really exists under this name, so the refusal below is due to the line break
        // and not to a missing file.
        ASSERT_TRUE(QFile::copy(src, path));
        QStringList lst;
        EXPECT_FALSE(Et.LoadMultimediaInfoET(path, lst));
        EXPECT_EQ(lst, QStringList{QStringLiteral("Unexpected error=The file name holds a line break; its "
                                                  "metadata are not read.")});
        // The groups of the request before must be gone after a refusal too, not only after an
        // answer.
        EXPECT_FALSE(Et.GroupPresent(CatOther));
    }
    EXPECT_FALSE(QFileInfo::exists(Dir.filePath(QStringLiteral("written.jpg"))));
    EXPECT_TRUE(Et.GetExifInfo(src));
    EXPECT_EQ(Et.GetExifInfoRecord(CatOther, QStringLiteral("FileName")).Value, QStringLiteral("src.jpg"));
}

// ---------------------------------------------------------------------------
// A stand-in tool that speaks the same protocol and stalls on one file

TEST(ExifToolStale, ALateAnswerNeverShowsForTheNextFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString tool = dir.filePath(QStringLiteral("exiftool"));
    // Each request: its echo, then one group naming the file, then the
    // numbered end marker. A file named "slow" stalls the whole answer.
    ASSERT_TRUE(WriteFakeExifTool(tool,
                                "      case \"$file\" in *slow*) sleep 1.5 ;; esac\n"
                                "      printf '%s\\n[{\\n\"Other\": {\"FileName\": {\"desc\": \"File Name\", "
                                "\"val\": \"%s\"}}\\n}]\\n{ready%s}\\n' \"$ack\" \"${file##*/}\" \"$n\" ;;\n"));

    TExifToolStayOpen et;
    et.SetExifToolPath(tool);
    // Reads the current answer anew at each call, so it follows every request made below.
    const auto name = [&] { return et.GetExifInfoRecord(CatOther, QStringLiteral("FileName")).Value; };
    ASSERT_TRUE(et.GetExifInfo(dir.filePath(QStringLiteral("first.jpg")))) << et.LastError().toStdString();
    EXPECT_EQ(name(), QStringLiteral("first.jpg"));
    EXPECT_FALSE(et.GetExifInfo(dir.filePath(QStringLiteral("slow.jpg"))));
    EXPECT_FALSE(et.GroupPresent(CatOther));
    // The slow file's answer arrives during this request and is dropped.
    ASSERT_TRUE(et.GetExifInfo(dir.filePath(QStringLiteral("next.jpg")))) << et.LastError().toStdString();
    EXPECT_EQ(name(), QStringLiteral("next.jpg"));
    ASSERT_TRUE(et.GetExifInfo(dir.filePath(QStringLiteral("third.jpg"))));
    EXPECT_EQ(name(), QStringLiteral("third.jpg"));
    // Being late does not cost the tool its process: all four requests went to the same one.
    EXPECT_EQ(et.StartCount(), 1);
    // Taken before the close, because the number is needed afterwards to look for the process.
    const qint64 pid = et.InternalProcess();
    // kill() gives 0 and negative numbers a special meaning, such as the caller's own process
    // group, so the probe below makes sense only for a positive number.
    ASSERT_GT(pid, 0);
    // The stop request ends the tool.
    et.CloseExifTool();
    EXPECT_FALSE(et.IsStarted());
    // Signal 0 is not delivered; it only asks whether the process exists. An ended child that
    // nobody has waited for still counts as existing, so this also shows that it was reaped.
    EXPECT_NE(::kill(pid_t(pid), 0), 0);
}

// Here the echo does arrive and only the end of the answer is missing, so it is the overall time
// limit that has to end the request. In the script, "exec" makes the sleep take over the shell's
// process, so stopping that process leaves no sleeping child behind.
TEST(ExifToolStale, AToolThatNeverFinishesIsReplaced)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString tool = dir.filePath(QStringLiteral("exiftool"));
    // Echoes at once, then hangs on a file named "hang" (a pipe, say).
    ASSERT_TRUE(WriteFakeExifTool(tool,
                                "      printf '%s\\n' \"$ack\"\n"
                                "      case \"$file\" in *hang*) exec sleep 600 ;; esac\n"
                                "      printf '[{\\n\"Other\": {\"FileName\": {\"desc\": \"File Name\", "
                                "\"val\": \"%s\"}}\\n}]\\n{ready%s}\\n' \"${file##*/}\" \"$n\" ;;\n"));
    TExifToolStayOpen et;
    et.SetExifToolPath(tool);
    ASSERT_TRUE(et.GetExifInfo(dir.filePath(QStringLiteral("a.jpg"))));
    // Shortened only after the first request, so that starting the tool does not have to fit into
    // 300 ms.
    et.OverallTimeoutMs = 300;
    EXPECT_FALSE(et.GetExifInfo(dir.filePath(QStringLiteral("hang.jpg"))));
    // The hanging tool is given up within the failed request itself; a new one is started only by
    // the next request.
    EXPECT_FALSE(et.IsStarted());
    // Raised again because the next request has to start a new process as well as get its answer.
    et.OverallTimeoutMs = 30000;
    ASSERT_TRUE(et.GetExifInfo(dir.filePath(QStringLiteral("b.jpg"))));
    EXPECT_EQ(et.GetExifInfoRecord(CatOther, QStringLiteral("FileName")).Value, QStringLiteral("b.jpg"));
    // One start for a.jpg, which also served the hanging request, and one for b.jpg.
    EXPECT_EQ(et.StartCount(), 2);
}
