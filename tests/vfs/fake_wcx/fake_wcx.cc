// A packer plug-in for the tests: its "archives" are text files whose first
// line is FAKEWCX and whose other lines describe one entry each:
//   name|size|attributes|dostime|behaviour
// with behaviour empty, "slow" (extraction reports progress in small steps,
// slowly, until told to stop), "pct" (reports percentages) or "broken"
// (writes half of the file, then answers a data error). A line
// "!error <code>" makes ReadHeader answer that code there. An extracted file
// holds its name repeated up to its size (nothing for sizes above 1 MiB).
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#if defined(__GNUC__)
// C linkage keeps the exported names unmangled, so a host can look them up by name; default
// visibility exports them even in a build that hides symbols.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))
#else
#define FAKE_EXPORT extern "C"
#endif

namespace {

// The caller fills in ArcName and reads OpenResult when no handle comes back. Host and plug-in
// share this memory, so the order and width of the fields must match on both sides.
struct OpenData
{
    char *ArcName;
    int32_t OpenMode;
    int32_t OpenResult;
    char *CmtBuf;
    int32_t CmtBufSize;
    int32_t CmtSize;
    int32_t CmtState;
};

// The caller owns this record. ReadHeader fills FileName and the numbers from PackSize to
// FileAttr, and leaves ArcName, Flags and the comment fields as they were passed.
struct HeaderData
{
    char ArcName[260];
    char FileName[260];
    int32_t Flags;
    int32_t PackSize;
    int32_t UnpSize;
    int32_t HostOS;
    int32_t FileCRC;
    int32_t FileTime;
    int32_t UnpVer;
    int32_t Method;
    int32_t FileAttr;
    char *CmtBuf;
    int32_t CmtBufSize;
    int32_t CmtSize;
    int32_t CmtState;
};

// A positive Size is an amount of progress, a negative one a percentage. Only "slow" entries act
// on the answer, where 0 means stop.
typedef int32_t (*ProcessDataProc)(char *FileName, int32_t Size);

struct Entry
{
    std::string Name;
    uint32_t Size = 0;
    uint32_t Attr = 0;
    uint32_t Time = 0;
    std::string Behaviour;
    // Nonzero makes ReadHeader answer this code in place of describing a file.
    int32_t Error = 0;
};

struct Archive
{
    std::vector<Entry> Entries;
    // Cursor shared by both calls: ReadHeader looks at this entry without moving, ProcessFile
    // steps past it. A host that skips ProcessFile sees the same header again.
    size_t Next = 0;
    ProcessDataProc Proc = nullptr;
};

// Keeps empty fields and gives at least one, so "a||3" becomes "a", "", "3" and the first element
// can be read unchecked.
std::vector<std::string> Split(const std::string &s, char sep)
{
    std::vector<std::string> out;
    std::string cur;
    for (char c : s) {
        if (c == sep) {
            out.push_back(cur);
            cur.clear();
        } else
            cur += c;
    }
    out.push_back(cur);
    return out;
}

} // namespace

FAKE_EXPORT void *OpenArchive(OpenData *d)
{
    std::ifstream in(d->ArcName, std::ios::binary);
    std::string line;
    if (!in || !std::getline(in, line) || line != "FAKEWCX") {
        // 14 means the file was read but starts with another line; 15 means it could not be opened
        // or has no first line at all, as when it is empty.
        d->OpenResult = in ? 14 : 15;
        return nullptr;
    }
    auto *a = new Archive;
    while (std::getline(in, line)) {
        if (line.empty())
            continue;
        Entry e;
        if (line.rfind("!error ", 0) == 0) {
            e.Error = int32_t(std::stol(line.substr(7)));
        } else {
            // Trailing fields may be left out and keep their defaults, but a number that is
            // present needs digits, because std::stoul throws on an empty string.
            const std::vector<std::string> f = Split(line, '|');
            e.Name = f[0];
            if (f.size() > 1)
                e.Size = uint32_t(std::stoul(f[1]));
            if (f.size() > 2)
                e.Attr = uint32_t(std::stoul(f[2]));
            if (f.size() > 3)
                e.Time = uint32_t(std::stoul(f[3]));
            if (f.size() > 4)
                e.Behaviour = f[4];
        }
        a->Entries.push_back(e);
    }
    return a;
}

FAKE_EXPORT int32_t ReadHeader(void *h, HeaderData *hd)
{
    auto *a = static_cast<Archive *>(h);
    if (a->Next >= a->Entries.size())
        return 10;
    const Entry &e = a->Entries[a->Next];
    if (e.Error)
        return e.Error;
    // Cuts a long name to 259 bytes and still ends it with a zero.
    std::snprintf(hd->FileName, sizeof hd->FileName, "%s", e.Name.c_str());
    hd->PackSize = int32_t(e.Size / 2);
    hd->UnpSize = int32_t(e.Size);
    hd->HostOS = 3;
    // Wraps to a negative number in the signed field, which shows how the host treats the high
    // bit.
    hd->FileCRC = int32_t(0xDEADBEEF);
    hd->FileTime = int32_t(e.Time);
    hd->UnpVer = 20;
    hd->Method = 8;
    hd->FileAttr = int32_t(e.Attr);
    return 0;
}

FAKE_EXPORT int32_t ProcessFile(void *h, int32_t op, char *destPath, char *destName)
{
    (void)destPath;
    auto *a = static_cast<Archive *>(h);
    if (a->Next >= a->Entries.size())
        return 10;
    // The copy is taken and the cursor moved before anything can fail, so a skipped or failed
    // entry does not block the next one.
    const Entry e = a->Entries[a->Next++];
    if (op != 2)
        return 0;
    if (!destName)
        return 16;
    std::string name = e.Name;
    if (e.Behaviour == "slow") {
        // Takes at least 15 seconds (3000 steps of 5 ms) unless told to stop. Stopping returns
        // before the destination is opened, so no file is created.
        for (int i = 0; i < 3000; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (a->Proc && a->Proc(name.data(), 1) == 0)
                return 21;
        }
    } else if (e.Behaviour == "pct" && a->Proc) {
        a->Proc(name.data(), -50);
        a->Proc(name.data(), -100);
    }
    FILE *f = std::fopen(destName, "wb");
    if (!f)
        return 16;
    // Larger entries leave an empty file. The name check matters too: with an empty name the loop
    // below would never grow the body.
    if (e.Size <= 1024 * 1024 && !e.Name.empty()) {
        std::string body;
        while (body.size() < e.Size)
            body += e.Name;
        // Trims the last repetition: "ab.txt" with size 10 grows to 12 bytes and ends as
        // "ab.txtab.t".
        body.resize(e.Size);
        if (e.Behaviour == "broken") {
            std::fwrite(body.data(), 1, body.size() / 2, f);
            std::fclose(f);
            return 12;
        }
        std::fwrite(body.data(), 1, body.size(), f);
        if (a->Proc && e.Behaviour.empty())
            a->Proc(name.data(), int32_t(body.size()));
    }
    std::fclose(f);
    return 0;
}

FAKE_EXPORT int32_t CloseArchive(void *h)
{
    delete static_cast<Archive *>(h);
    return 0;
}

FAKE_EXPORT int32_t GetPackerCaps()
{
    return 64 | 4; // by content, multiple files
}

#ifndef FAKE_WCX_MINIMAL
// Optional for the host, so Proc can stay null and ProcessFile tests it before each use. A build
// with FAKE_WCX_MINIMAL lacks this export and the next.
FAKE_EXPORT void SetProcessDataProc(void *h, ProcessDataProc proc)
{
    static_cast<Archive *>(h)->Proc = proc;
}

FAKE_EXPORT int32_t CanYouHandleThisFile(char *fileName)
{
    std::ifstream in(fileName, std::ios::binary);
    std::string line;
    return (in && std::getline(in, line) && line == "FAKEWCX") ? 1 : 0;
}
#endif
