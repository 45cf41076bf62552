/*
 * Finds the processes that hold a file or folder and lets the user deal with them. The scan walks
 * /proc and compares device and inode numbers with those of the path, and TLockingProcess turns
 * the resulting process ids into a list of holders. Its dialog shows the first holder and offers
 * to switch to it, close its window or kill it, then scans again after a short delay. Windows are
 * found and addressed over Qt's own X11 connection, which limits those parts to the user-interface
 * thread. On other platforms the holders are still listed, but without a window.
 */
#include "fileops/FormLockingProcess.h"

#include "foundation/libTLPIDLFcts.h"
#include "imaging/clsTLImageList.h"
#include "platform/lang/TLLanguage.h"
#include "platform/nativefs/TLNativePath.h"
#include "ui/SynTaskDialogEngine.h"
#include "ui/SynTaskDialogExt.h"
#include "ui/TLSkins.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <type_traits>
#include <unistd.h>

namespace {

// ---------------------------------------------------------------- /proc scan

struct TFileId
{
    // An inode number is unique within one device only, so both fields are needed to recognise a
    // file. This also finds a holder that opened it through another name or a hard link.
    dev_t Dev;
    ino_t Ino;
};

bool SameFile(const struct stat &st, const TFileId &id)
{
    return st.st_dev == id.Dev && st.st_ino == id.Ino;
}

// Flag 0 makes fstatat follow the link, so the comparison is with the object the process has open,
// not with the link's text. A link that cannot be examined, for lack of rights or because the
// process ended, counts as not holding.
bool LinkHolds(int dirFd, const char *name, const TFileId &id)
{
    struct stat st;
    return ::fstatat(dirFd, name, &st, 0) == 0 && SameFile(st, id);
}

// Reads a whole small /proc file (they report size 0, so read until EOF).
QByteArray ReadProcFile(int dirFd, const char *name)
{
    QByteArray data;
    const int fd = ::openat(dirFd, name, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return data;
    char buf[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero is the end of the file. An error other than an interrupted call ends the loop too,
        // and the caller gets what was read up to then.
        if (n <= 0)
            break;
        data.append(buf, n);
    }
    ::close(fd);
    return data;
}

// A line of maps: "start-end perms offset major:minor inode   path". The
// device there is the one of the mapped inode; on stacked file systems it may
// differ from what stat reports, so the path is compared as well.
bool MapsHold(int pidFd, const TFileId &id, const QByteArray &nativePath)
{
    // A process whose maps cannot be read gives an empty array, so the loop is skipped and the
    // answer is false.
    const QByteArray maps = ReadProcFile(pidFd, "maps");
    const char *p = maps.constData();
    const char *end = p + maps.size();
    while (p < end) {
        const char *eol = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p)));
        if (!eol)
            eol = end;
        unsigned long long start, stop, offset, inode;
        unsigned int major, minor;
        char perms[8];
        int consumed = 0;
        // The copy ends in a null byte at the line's end, which keeps sscanf from reading on into
        // the next line.
        const QByteArray line(p, eol - p);
        // All seven fields must convert; %n stores a position and does not count. For "7f10-7f20
        // r-xp 0 08:01 1234   /usr/lib/a.so" the inode is 1234, the device is 8:1 and consumed
        // points at the path. Inode 0 marks memory without a file behind it, so such lines are
        // passed over.
        if (std::sscanf(line.constData(), "%llx-%llx %7s %llx %x:%x %llu %n", &start, &stop, perms, &offset, &major,
                        &minor, &inode, &consumed) >= 7 &&
            inode != 0) {
            // The inode has to match in either case; device or path then settles it, so an equal
            // inode number on another device is not enough.
            if (ino_t(inode) == id.Ino &&
                (makedev(major, minor) == id.Dev || line.mid(consumed).trimmed() == nativePath))
                return true;
        }
        p = eol + 1;
    }
    return false;
}

// Tries the cheap links first, then the open descriptors, and reads the memory maps only if
// neither matched. Entries that cannot be opened count as not holding, so without sufficient
// rights holders of other users can be missing from the result.
bool ProcessHolds(int procFd, const char *pidName, const TFileId &id, bool regularFile, const QByteArray &nativePath)
{
    const int pidFd = ::openat(procFd, pidName, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (pidFd < 0)
        return false;
    bool holds = LinkHolds(pidFd, "cwd", id) || LinkHolds(pidFd, "root", id) || LinkHolds(pidFd, "exe", id);
    if (!holds) {
        const int fdDirFd = ::openat(pidFd, "fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fdDirFd >= 0) {
            // On success the directory stream owns fdDirFd. The number stays usable for LinkHolds
            // until closedir, and must not be closed a second time.
            if (DIR *dir = ::fdopendir(fdDirFd)) {
                while (const dirent *e = ::readdir(dir)) {
                    // Leaves out "." and "..", which are no descriptors.
                    if (e->d_name[0] == '.')
                        continue;
                    if (LinkHolds(fdDirFd, e->d_name, id)) {
                        holds = true;
                        break;
                    }
                }
                ::closedir(dir); // closes fdDirFd
            } else {
                ::close(fdDirFd);
            }
        }
    }
    // Only regular files can be mapped; folders are held through cwd/root/fd.
    if (!holds && regularFile)
        holds = MapsHold(pidFd, id, nativePath);
    ::close(pidFd);
    return holds;
}

// Accepts names made of digits alone, so "1234" gives 1234 while "self" and "12a" are refused. pid
// is written only on success.
bool IsPidName(const char *name, uint32_t &pid)
{
    if (!*name)
        return false;
    uint64_t v = 0;
    for (const char *c = name; *c; ++c) {
        if (*c < '0' || *c > '9')
            return false;
        v = v * 10 + uint64_t(*c - '0');
        // Checked after each digit, so v stays far below the limit of 64 bits: "4294967296" is
        // refused at its last digit, however many might follow.
        if (v > 0xFFFFFFFFu)
            return false;
    }
    pid = uint32_t(v);
    return true;
}

QByteArray ProcEntry(uint32_t pid, const char *entry)
{
    return "/proc/" + QByteArray::number(pid) + "/" + entry;
}

QByteArray ReadProcFileOf(uint32_t pid, const char *entry)
{
    // An empty entry name yields the directory itself, such as "/proc/1234/". If the process has
    // ended the open fails, and callers get an empty array just as for an empty file.
    const int procFd = ::open(ProcEntry(pid, "").constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (procFd < 0)
        return {};
    QByteArray data = ReadProcFile(procFd, entry);
    ::close(procFd);
    return data;
}

QString ProcessNameOf(uint32_t pid)
{
    // The kernel ends comm with a newline and cuts long program names to 15 characters, so this
    // name can be shorter than that of the executable. It is empty when the process is gone.
    QByteArray comm = ReadProcFileOf(pid, "comm");
    while (comm.endsWith('\n'))
        comm.chop(1);
    return FromNativePath(comm).left(256);
}

// A controlling terminal makes a console program; a process started by the
// system manager's service slice is a service.
int AppTypeOf(uint32_t pid)
{
    const QByteArray cgroup = ReadProcFileOf(pid, "cgroup");
    // Tested before the terminal, so a process in the service slice is reported as a service in
    // any case.
    if (cgroup.contains("/system.slice/"))
        return latService;
    const QByteArray stat = ReadProcFileOf(pid, "stat");
    // The name in parentheses may itself contain spaces and parentheses, so the last ")" is
    // searched. In "1234 (a) b) S 1 1234 1234 34816 ..." the split starts at "S", and field 4 is
    // 34816, the terminal. Zero there means there is none.
    const int close = stat.lastIndexOf(')');
    if (close > 0) {
        // After "pid (comm) ": state ppid pgrp session tty_nr
        const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
        if (fields.size() > 4 && fields[4].toLongLong() != 0)
            return latConsole;
    }
    return latUnknown;
}

// -------------------------------------------------------------------- X11

// Talks to the X server through the connection Qt already has. libxcb is
// only looked up when the xcb platform plugin has loaded it, so nothing links
// against it and other platforms simply have no windows to offer.
class TX11
{
public:
    // Built on first use and kept, so the library lookup is done once. A failed lookup is kept as
    // well: when the application object does not exist yet at the first call, there are no windows
    // for the rest of the run.
    static TX11 &Instance()
    {
        static TX11 x;
        return x;
    }

    bool Ready() const { return FConn && QGuiApplication::platformName() == QLatin1String("xcb") && FInternAtom; }

    // A mapped top-level window of the process that has no owner.
    uint32_t MainWindowOf(uint32_t pid)
    {
        if (!Ready())
            return 0;
        // Windows are matched by the process id that their program has written on them; one
        // without that property reads as 0 and is passed over.
        const xcb_atom_t netWmPid = Atom("_NET_WM_PID");
        const xcb_atom_t transientFor = Atom("WM_TRANSIENT_FOR");
        if (netWmPid == XCB_ATOM_NONE)
            return 0;
        for (const xcb_window_t w : Candidates()) {
            if (Card32(w, netWmPid, XCB_ATOM_CARDINAL) != pid)
                continue;
            // A dialog or tool window names its owner here. Skipping those leaves the window that
            // the user would take for the program itself.
            if (Card32(w, transientFor, XCB_ATOM_WINDOW, 0) != 0)
                continue;
            // A window that is unmapped, or lies in an unmapped parent, is not on the screen and
            // is not offered.
            if (!Viewable(w))
                continue;
            return w;
        }
        return 0;
    }

    QString Title(uint32_t w)
    {
        if (!Ready() || !w)
            return {};
        // The UTF-8 name is preferred; the older property is of type STRING, which is Latin-1, and
        // serves programs that set no other.
        const QByteArray utf8 = Property(w, Atom("_NET_WM_NAME"), Atom("UTF8_STRING"));
        if (!utf8.isEmpty())
            return QString::fromUtf8(utf8);
        return QString::fromLatin1(Property(w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING));
    }

    // Sends the message a window manager sends when the close button is pressed. True means that
    // it was sent, not that the window has closed: the program may first ask about unsaved work or
    // stay open.
    bool DeleteWindow(uint32_t w)
    {
        if (!Ready() || !w)
            return false;
        const xcb_atom_t protocols = Atom("WM_PROTOCOLS");
        const xcb_atom_t deleteWindow = Atom("WM_DELETE_WINDOW");
        xcb_client_message_event_t ev;
        // Clears the members not set below, so that no stray stack bytes go out with the event.
        std::memset(&ev, 0, sizeof ev);
        ev.response_type = XCB_CLIENT_MESSAGE;
        ev.format = 32;
        ev.window = w;
        ev.type = protocols;
        ev.data.data32[0] = deleteWindow;
        ev.data.data32[1] = XCB_CURRENT_TIME;
        FSendEvent(FConn, 0, w, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&ev));
        // xcb collects requests in a buffer. No reply is awaited here, so without the flush the
        // message could stay there.
        FFlush(FConn);
        return true;
    }

    // Maps and raises the window directly, then asks the window manager to activate it. The direct
    // requests also have an effect on a bare server, where nobody answers the message to the root.
    void Activate(uint32_t w)
    {
        if (!Ready() || !w)
            return;
        FMapWindow(FConn, w);
        const uint32_t above = XCB_STACK_MODE_ABOVE;
        FConfigureWindow(FConn, w, XCB_CONFIG_WINDOW_STACK_MODE, &above);
        xcb_client_message_event_t ev;
        std::memset(&ev, 0, sizeof ev);
        ev.response_type = XCB_CLIENT_MESSAGE;
        ev.format = 32;
        ev.window = w;
        ev.type = Atom("_NET_ACTIVE_WINDOW");
        ev.data.data32[0] = 2; // request from a pager-like tool: honoured by window managers
        ev.data.data32[1] = XCB_CURRENT_TIME;
        // This message goes to the root window although it names w; the two substructure masks are
        // what a window manager listens to there.
        FSendEvent(FConn, 0, Root(), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&ev));
        FFlush(FConn);
    }

private:
    TX11()
    {
        // The interface is null on other platforms such as Wayland. FConn then stays null, and
        // Ready() answers false from there on.
        auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        if (!x11)
            return;
        FConn = x11->connection();
        // RTLD_NOLOAD yields a handle only for a library that is already in the process, so this
        // never loads libxcb itself.
        void *lib = ::dlopen("libxcb.so.1", RTLD_LAZY | RTLD_NOLOAD);
        if (!lib || !FConn) {
            FConn = nullptr;
            return;
        }
        bool ok = true;
        // The pointer's own type supplies the cast, so one helper serves all the signatures. Once
        // a name is missing, ok stays false whatever follows.
        auto get = [&](auto &fn, const char *name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(::dlsym(lib, name));
            ok = ok && fn;
        };
        get(FInternAtom, "xcb_intern_atom");
        get(FInternAtomReply, "xcb_intern_atom_reply");
        get(FGetProperty, "xcb_get_property");
        get(FGetPropertyReply, "xcb_get_property_reply");
        get(FGetPropertyValue, "xcb_get_property_value");
        get(FGetPropertyValueLength, "xcb_get_property_value_length");
        get(FQueryTree, "xcb_query_tree");
        get(FQueryTreeReply, "xcb_query_tree_reply");
        get(FQueryTreeChildren, "xcb_query_tree_children");
        get(FQueryTreeChildrenLength, "xcb_query_tree_children_length");
        get(FGetWindowAttributes, "xcb_get_window_attributes");
        get(FGetWindowAttributesReply, "xcb_get_window_attributes_reply");
        get(FSendEvent, "xcb_send_event");
        get(FMapWindow, "xcb_map_window");
        get(FConfigureWindow, "xcb_configure_window");
        get(FFlush, "xcb_flush");
        get(FGetSetup, "xcb_get_setup");
        get(FSetupRootsIterator, "xcb_setup_roots_iterator");
        // All or nothing: with one function missing both pointers that Ready() tests are cleared,
        // so the other methods need not check each function.
        if (!ok) {
            FConn = nullptr;
            FInternAtom = nullptr;
        }
    }

    // Takes the first screen of the connection; windows on a further X screen are not looked at.
    xcb_window_t Root() { return FSetupRootsIterator(FGetSetup(FConn)).data->root; }

    xcb_atom_t Atom(const char *name)
    {
        // The 0 asks the server to create the atom if it does not exist yet. Each call waits for a
        // reply, which is why loops should fetch their atoms beforehand, as MainWindowOf does. A
        // failed request gives XCB_ATOM_NONE.
        xcb_intern_atom_reply_t *r =
            FInternAtomReply(FConn, FInternAtom(FConn, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(r);
        return a;
    }

    // Returns the property's bytes, or an empty array if it is missing or of another type. The
    // length is in units of four bytes, so the default of 1024 reads at most 4096 bytes and a
    // longer value is cut off there.
    QByteArray Property(xcb_window_t w, xcb_atom_t prop, xcb_atom_t type, uint32_t length = 1024)
    {
        QByteArray out;
        if (prop == XCB_ATOM_NONE)
            return out;
        xcb_get_property_reply_t *r =
            FGetPropertyReply(FConn, FGetProperty(FConn, 0, w, prop, type, 0, length), nullptr);
        if (r && r->type == type) {
            // The value length is counted in bytes already.
            out = QByteArray(static_cast<const char *>(FGetPropertyValue(r)), FGetPropertyValueLength(r));
        }
        // Replies are allocated by xcb and belong to the caller. The bytes were copied above, and
        // freeing null does nothing.
        std::free(r);
        return out;
    }

    uint32_t Card32(xcb_window_t w, xcb_atom_t prop, xcb_atom_t type, uint32_t fallback = 0)
    {
        // One unit of four bytes is requested, exactly the size of the value. Anything shorter
        // means that the property is absent, and the fallback is returned.
        const QByteArray v = Property(w, prop, type, 1);
        if (v.size() < 4)
            return fallback;
        uint32_t x;
        std::memcpy(&x, v.constData(), 4);
        return x;
    }

    bool Viewable(xcb_window_t w)
    {
        xcb_get_window_attributes_reply_t *r =
            FGetWindowAttributesReply(FConn, FGetWindowAttributes(FConn, w), nullptr);
        // A window destroyed since it was listed gives no reply and so counts as not visible.
        const bool v = r && r->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(r);
        return v;
    }

    // The window manager's client list when there is one, else the root's
    // children (a bare X server).
    std::vector<xcb_window_t> Candidates()
    {
        std::vector<xcb_window_t> list;
        // The list holds one window id in four bytes, so 4096 units cover up to 4096 windows.
        const QByteArray clients = Property(Root(), Atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 4096);
        // Copies whole ids only: 12 bytes give three windows, and a remainder of fewer than four
        // bytes would be ignored.
        for (int i = 0; i + 4 <= clients.size(); i += 4) {
            xcb_window_t w;
            std::memcpy(&w, clients.constData() + i, 4);
            list.push_back(w);
        }
        if (!list.empty())
            return list;
        xcb_query_tree_reply_t *r = FQueryTreeReply(FConn, FQueryTree(FConn, Root()), nullptr);
        if (r) {
            const xcb_window_t *c = FQueryTreeChildren(r);
            // The children lie inside the reply, so they have to be copied before it is freed.
            list.assign(c, c + FQueryTreeChildrenLength(r));
        }
        std::free(r);
        return list;
    }

    // Borrowed from Qt, which opened it, so it is never closed here. Null means that X11 cannot be
    // used.
    xcb_connection_t *FConn = nullptr;
    // These types must agree with the declarations in the xcb headers. dlsym returns a bare
    // address, so the compiler cannot notice a wrong signature.
    xcb_intern_atom_cookie_t (*FInternAtom)(xcb_connection_t *, uint8_t, uint16_t, const char *) = nullptr;
    xcb_intern_atom_reply_t *(*FInternAtomReply)(xcb_connection_t *, xcb_intern_atom_cookie_t,
                                                 xcb_generic_error_t **) = nullptr;
    xcb_get_property_cookie_t (*FGetProperty)(xcb_connection_t *, uint8_t, xcb_window_t, xcb_atom_t, xcb_atom_t,
                                              uint32_t, uint32_t) = nullptr;
    xcb_get_property_reply_t *(*FGetPropertyReply)(xcb_connection_t *, xcb_get_property_cookie_t,
                                                   xcb_generic_error_t **) = nullptr;
    void *(*FGetPropertyValue)(const xcb_get_property_reply_t *) = nullptr;
    int (*FGetPropertyValueLength)(const xcb_get_property_reply_t *) = nullptr;
    xcb_query_tree_cookie_t (*FQueryTree)(xcb_connection_t *, xcb_window_t) = nullptr;
    xcb_query_tree_reply_t *(*FQueryTreeReply)(xcb_connection_t *, xcb_query_tree_cookie_t,
                                               xcb_generic_error_t **) = nullptr;
    xcb_window_t *(*FQueryTreeChildren)(const xcb_query_tree_reply_t *) = nullptr;
    int (*FQueryTreeChildrenLength)(const xcb_query_tree_reply_t *) = nullptr;
    xcb_get_window_attributes_cookie_t (*FGetWindowAttributes)(xcb_connection_t *, xcb_window_t) = nullptr;
    xcb_get_window_attributes_reply_t *(*FGetWindowAttributesReply)(xcb_connection_t *,
                                                                    xcb_get_window_attributes_cookie_t,
                                                                    xcb_generic_error_t **) = nullptr;
    xcb_void_cookie_t (*FSendEvent)(xcb_connection_t *, uint8_t, xcb_window_t, uint32_t, const char *) = nullptr;
    xcb_void_cookie_t (*FMapWindow)(xcb_connection_t *, xcb_window_t) = nullptr;
    xcb_void_cookie_t (*FConfigureWindow)(xcb_connection_t *, xcb_window_t, uint16_t, const void *) = nullptr;
    int (*FFlush)(xcb_connection_t *) = nullptr;
    const xcb_setup_t *(*FGetSetup)(xcb_connection_t *) = nullptr;
    xcb_screen_iterator_t (*FSetupRootsIterator)(const xcb_setup_t *) = nullptr;
};

// The X11 calls use Qt's connection and so run in the user-interface thread.
bool InGuiThread()
{
    return qApp && QThread::currentThread() == qApp->thread();
}

// The static inside the function is created at first use. It is returned by reference because
// SetShowHookForTests writes it and ShowDialog reads it.
TLockingProcess::TShowHook &ShowHook()
{
    static TLockingProcess::TShowHook hook;
    return hook;
}

} // namespace

QString RmAppTypeToString(int appType)
{
    // Just the low byte selects the name, so further bits set above it do not change the text.
    switch (appType & 0xFF) {
    case latMainWindow:
        return QStringLiteral("Main Window");
    case latOtherWindow:
        return QStringLiteral("Other Window");
    case latService:
        return QStringLiteral("Service");
    case latExplorer:
        return QStringLiteral("Windows Explorer");
    case latConsole:
        return QStringLiteral("Console");
    default:
        return QStringLiteral("Unknown");
    }
}

// Returns the ids in ascending order. An empty result can mean that nobody holds the file, but
// also that the path does not exist or /proc could not be opened. The program's own process is not
// left out.
std::vector<uint32_t> ScanLockingProcessIds(const QString &filePath)
{
    std::vector<uint32_t> pids;
    const QByteArray nativePath = ToNativePath(filePath);
    struct stat st;
    // stat follows symbolic links, so for a link the holders of its target are searched.
    if (nativePath.isEmpty() || ::stat(nativePath.constData(), &st) != 0)
        return pids;
    const TFileId id{st.st_dev, st.st_ino};
    const bool regularFile = S_ISREG(st.st_mode);
    // Maps name files by their resolved path.
    QByteArray mapsPath = nativePath;
    // If the path cannot be resolved, the given one stays in use for the comparison. realpath
    // allocates its result, hence the free.
    if (char *real = ::realpath(nativePath.constData(), nullptr)) {
        mapsPath = real;
        std::free(real);
    }
    const int procFd = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (procFd < 0)
        return pids;
    // closedir closes the descriptor given to the stream, while ProcessHolds opens entries through
    // procFd. The copy keeps the two apart.
    const int scanFd = ::dup(procFd);
    DIR *dir = scanFd >= 0 ? ::fdopendir(scanFd) : nullptr;
    if (dir) {
        while (const dirent *e = ::readdir(dir)) {
            uint32_t pid;
            // IsPidName comes first because it filters out the other entries of /proc and sets
            // pid, which is stored if the second test succeeds.
            if (IsPidName(e->d_name, pid) && ProcessHolds(procFd, e->d_name, id, regularFile, mapsPath))
                pids.push_back(pid);
        }
        ::closedir(dir);
    } else if (scanFd >= 0) {
        ::close(scanFd);
    }
    ::close(procFd);
    // readdir promises no order. Sorting makes the result repeatable, and the dialog, which shows
    // the first holder, starts with the lowest id.
    std::sort(pids.begin(), pids.end());
    return pids;
}

// ------------------------------------------------------ TLockingProcessInfo

TLockingProcessInfo::TLockingProcessInfo(uint32_t processId, const QString &processName, int appType,
                                         const QString &filePath, bool isRestartable)
    : FProcessId(processId), FProcessName(processName), FAppType(appType), FFilePath(filePath),
      FIsRestartable(isRestartable)
{
}

// Read on the first call and then kept. The flag is set before the attempt, so a link that cannot
// be read gives an empty path and is not tried again.
QString TLockingProcessInfo::ProcessPath() const
{
    if (!FExePathRead) {
        FExePathRead = true;
        QByteArray buf(4096, '\0');
        // readlink adds no terminating null byte, so the length n has to be passed on with the
        // buffer.
        const ssize_t n = ::readlink(ProcEntry(FProcessId, "exe").constData(), buf.data(), size_t(buf.size()));
        if (n > 0)
            FExePath = FromNativePath(buf.constData(), n);
    }
    return FExePath;
}

QString TLockingProcessInfo::ProcessUser() const
{
    if (!FExeUserRead) {
        FExeUserRead = true;
        // The effective user is the one the process acts as.
        const QByteArray status = ReadProcFileOf(FProcessId, "status");
        // The leading newline ties the match to the start of a line; all five characters are
        // skipped below.
        const int at = status.indexOf("\nUid:");
        if (at >= 0) {
            // The line lists the real, effective, saved and file system ids. "Uid: 1000 0 0 0"
            // becomes four entries, and ids[1] is 0, the effective one.
            const QList<QByteArray> ids =
                status.mid(at + 5, status.indexOf('\n', at + 5) - at - 5).simplified().split(' ');
            if (ids.size() >= 2) {
                const uid_t uid = uid_t(ids[1].toULongLong());
                struct passwd pw;
                struct passwd *found = nullptr;
                std::vector<char> buf(16384);
                // The call can succeed without finding an entry, in which case found is null. The
                // number is shown then, as it is after an error.
                if (::getpwuid_r(uid, &pw, buf.data(), buf.size(), &found) == 0 && found)
                    FExeUser = QString::fromLocal8Bit(found->pw_name);
                else
                    FExeUser = QString::number(uid);
            }
        }
    }
    return FExeUser;
}

// Asked afresh on each call, since windows come and go. Zero means no suitable window or a call
// from another thread; the X11 methods used below accept it and do nothing.
uint32_t TLockingProcessInfo::MainWindow() const
{
    return InGuiThread() ? TX11::Instance().MainWindowOf(FProcessId) : 0;
}

QString TLockingProcessInfo::WindowTitle() const
{
    return InGuiThread() ? TX11::Instance().Title(MainWindow()) : QString();
}

void TLockingProcessInfo::BringProcessToFront() const
{
    if (InGuiThread())
        TX11::Instance().Activate(MainWindow());
}

// A polite request to the main window. False means that none could be sent, for instance to a
// process without a window.
bool TLockingProcessInfo::RequestClose() const
{
    return InGuiThread() && TX11::Instance().DeleteWindow(MainWindow());
}

bool TLockingProcessInfo::KillProcess() const
{
    // kill with process id 0 would signal the whole process group of the caller, this program
    // included.
    if (FProcessId == 0)
        return false;
    // SIGKILL cannot be caught, so the process gets no chance to save anything. True says that the
    // signal was accepted; the process may take a moment to disappear.
    return ::kill(pid_t(FProcessId), SIGKILL) == 0;
}

// ---------------------------------------------------------- TLockingProcess

TLockingProcess::TLockingProcess(const QString &filePath, QWidget *ownerForm)
    : FFilePath(filePath), FOwnerForm(ownerForm)
{
    // The scan runs during construction, so IsLocked() and the list are valid right away. They are
    // a snapshot and change only through AcquireInfo or ClearInfo.
    AcquireInfo();
}

TLockingProcess::TLockingProcess(PCItemIDList absolute, QWidget *ownerForm)
    : FFilePath(absolute ? GetPathNameFromAbsoluteID(absolute) : QString()), FOwnerForm(ownerForm)
{
    AcquireInfo();
}

TLockingProcess::~TLockingProcess()
{
    // The dialog is also a child of the owner form, which may have deleted it already. The pointer
    // is expected to be null then, and deleting null does nothing.
    delete FLockProcForm.data();
}

void TLockingProcess::ClearInfo()
{
    FIsLocked = false;
    // Destroys the info objects, so references taken from the list earlier are dangling after
    // this, and after AcquireInfo too.
    FLockingProcesses.clear();
}

void TLockingProcess::AcquireInfo()
{
    ClearInfo();
    for (const uint32_t pid : ScanLockingProcessIds(FFilePath)) {
        // A process that ended between the scan and here is no holder.
        const QString name = ProcessNameOf(pid);
        // Signal 0 sends nothing and only tests for existence. ESRCH means that the process is
        // gone; a refusal for lack of rights means it exists, so it stays in the list.
        if (name.isEmpty() && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
            continue;
        int appType = AppTypeOf(pid);
        // Windows can only be asked for in the user-interface thread.
        if (appType == latUnknown && InGuiThread() && TX11::Instance().MainWindowOf(pid) != 0)
            appType = latMainWindow;
        FLockingProcesses.push_back(std::make_unique<TLockingProcessInfo>(pid, name, appType, FFilePath));
    }
    FIsLocked = !FLockingProcesses.empty();
}

void TLockingProcess::SetShowHookForTests(TShowHook hook)
{
    ShowHook() = std::move(hook);
}

// Returns the code that the dialog was closed with. The dialog is created once and used again, so
// its check box keeps its state between calls.
int TLockingProcess::ShowDialog()
{
    if (!FLockProcForm)
        FLockProcForm = new TfrmFileInUseDialog(FOwnerForm);
    // Has to come before the dialog is shown, because its showEvent fills the labels from this
    // object.
    FLockProcForm->SetLockingProcess(this);
    if (ShowHook()) {
        // With a hook the dialog is not shown and showEvent does not run, so the old result is
        // cleared and the texts are filled in here.
        FLockProcForm->setResult(0);
        FLockProcForm->UpdateUI();
        return ShowHook()(*FLockProcForm);
    }
    return FLockProcForm->exec();
}

bool TLockingProcess::ShowDialogResultApplyToAll() const
{
    // Reads the check box of the last dialog; without one having been created the answer is false.
    return FLockProcForm && FLockProcForm->ApplyToAll();
}

// ------------------------------------------------------ TfrmFileInUseDialog

namespace {
QLabel *NewLabel(QWidget *parent, const char *name, const QString &text = QString())
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

QPushButton *NewButton(QWidget *parent, const char *name, const QString &text)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    // Push buttons in a dialog otherwise become the default as soon as they have the focus. With
    // this off, Return keeps pressing btnRetry, even while the focus is on the kill button.
    b->setAutoDefault(false);
    return b;
}

QLabel *NewHeading(QWidget *parent, const char *name, const QString &text)
{
    QLabel *l = NewLabel(parent, name, text);
    l->setAlignment(Qt::AlignHCenter);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

QPixmap Icon48(const QString &path)
{
    // One list serves all calls and is created on the first.
    static TTLImageList list(true, ilsExtraLarge);
    QImage glyph;
    // A missing icon must not stop the dialog: a failure or an exception ends in a null pixmap,
    // and the label stays empty.
    try {
        if (!path.isEmpty() && list.ExtractIcon(path, glyph))
            return QPixmap::fromImage(glyph);
    } catch (...) {
    }
    return QPixmap();
}
} // namespace

TfrmFileInUseDialog::TfrmFileInUseDialog(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmFileInUseDialog"));
    setWindowTitle(TLText("frmFileInUseDialogCaption"));
    resize(PxlDPI(480), PxlDPI(355));

    lblLockedFileInfo = NewHeading(this, "lblLockedFileInfo", TLText("frmFileInUseDialogLockedFileInfo"));
    imgFile = NewLabel(this, "imgFile");
    imgFile->setFixedSize(PxlDPI(48), PxlDPI(48));
    lblFileName = NewLabel(this, "lblFileName");
    lblFilePath = NewLabel(this, "lblFilePath");
    // Without an explicit minimum a label asks for the full width of its text, and a long path
    // would stretch the dialog. The tooltip set in UpdateUI shows what is cut off.
    lblFilePath->setMinimumWidth(1);
    lblLockingProcessInfo = NewHeading(this, "lblLockingProcessInfo", TLText("frmFileInUseDialogLockingProcessInfo"));
    imgApp = NewLabel(this, "imgApp");
    imgApp->setFixedSize(PxlDPI(48), PxlDPI(48));
    imgApp->setScaledContents(false);
    lblProcessName = NewLabel(this, "lblProcessName");
    lblPID = NewLabel(this, "lblPID");
    lblProcessPath = NewLabel(this, "lblProcessPath");
    lblProcessPath->setMinimumWidth(1);
    lblProcessUser = NewLabel(this, "lblProcessUser");
    lblProcessUser->setMinimumWidth(1);
    btnSwitchTo = NewButton(this, "btnSwitchTo", TLText("frmFileInUseDialogBtnSwitchTo"));
    btnCloseFile = NewButton(this, "btnCloseFile", TLText("frmFileInUseDialogBtnCloseFile"));
    btnKill = NewButton(this, "btnKill", TLText("frmFileInUseDialogBtnKill"));
    chkApplytoAll = new QCheckBox(TLText("frmFileInUseDialogChkApplyToAll"), this);
    chkApplytoAll->setObjectName(QStringLiteral("chkApplytoAll"));
    imgWarning = NewLabel(this, "imgWarning");
    imgWarning->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(PxlDPI(32), PxlDPI(32)));
    btnRetry = NewButton(this, "btnRetry", TLText("frmFileInUseDialogBtnRetry"));
    btnRetry->setDefault(true);
    btnIgnore = NewButton(this, "btnIgnore", TLText("frmFileInUseDialogBtnIgnore"));
    btnAbort = NewButton(this, "btnAbort", TLText("frmFileInUseDialogBtnAbort"));

    auto *fileTexts = new QVBoxLayout;
    fileTexts->addWidget(lblFileName);
    fileTexts->addWidget(lblFilePath);
    auto *fileRow = new QHBoxLayout;
    fileRow->addWidget(imgFile);
    fileRow->addLayout(fileTexts, 1);

    auto *procTexts = new QVBoxLayout;
    procTexts->addWidget(lblProcessName);
    procTexts->addWidget(lblPID);
    procTexts->addWidget(lblProcessPath);
    procTexts->addWidget(lblProcessUser);
    auto *procButtons = new QVBoxLayout;
    procButtons->addWidget(btnSwitchTo);
    procButtons->addWidget(btnCloseFile);
    procButtons->addWidget(btnKill);
    procButtons->addStretch();
    auto *procRow = new QHBoxLayout;
    procRow->addWidget(imgApp, 0, Qt::AlignTop);
    procRow->addLayout(procTexts, 1);
    procRow->addLayout(procButtons);

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(imgWarning);
    bottom->addStretch();
    bottom->addWidget(btnRetry);
    bottom->addWidget(btnIgnore);
    bottom->addWidget(btnAbort);

    auto *main = new QVBoxLayout(this);
    main->addWidget(lblLockedFileInfo);
    main->addLayout(fileRow);
    main->addSpacing(PxlDPI(8));
    main->addWidget(lblLockingProcessInfo);
    main->addLayout(procRow);
    main->addStretch();
    main->addWidget(chkApplytoAll);
    main->addLayout(bottom);

    FRecheckTimer = new QTimer(this);
    // One recheck per request; a holder that remains needs another press of a button before the
    // next scan.
    FRecheckTimer->setSingleShot(true);
    connect(FRecheckTimer, &QTimer::timeout, this, &TfrmFileInUseDialog::RecheckDone);

    connect(btnSwitchTo, &QPushButton::clicked, this, &TfrmFileInUseDialog::btnSwitchToClick);
    connect(btnCloseFile, &QPushButton::clicked, this, &TfrmFileInUseDialog::btnCloseFileClick);
    connect(btnKill, &QPushButton::clicked, this, &TfrmFileInUseDialog::btnKillClick);
    // The three buttons close the dialog with their own codes. A fourth, mrOk, comes from
    // RecheckDone when the file has become free.
    connect(btnRetry, &QPushButton::clicked, this, [this] { done(mrRetry); });
    connect(btnIgnore, &QPushButton::clicked, this, [this] { done(TLockingProcess::mrIgnore); });
    connect(btnAbort, &QPushButton::clicked, this, [this] { done(mrCancel); });
}

TfrmFileInUseDialog::~TfrmFileInUseDialog() = default;

bool TfrmFileInUseDialog::ApplyToAll() const
{
    return chkApplytoAll->isChecked();
}

void TfrmFileInUseDialog::done(int r)
{
    // Closing by any route ends a pending recheck, which would otherwise scan again and close a
    // dialog that is no longer open.
    FRecheckTimer->stop();
    QDialog::done(r);
}

void TfrmFileInUseDialog::reject()
{
    // Escape and the window's close button thus give the same code as Abort, not the 0 that
    // QDialog would return.
    done(mrCancel);
}

bool TfrmFileInUseDialog::RecheckPending() const
{
    return FRecheckTimer->isActive();
}

void TfrmFileInUseDialog::showEvent(QShowEvent *event)
{
    // The size is worked out on the first showing; later ones keep it and just refresh the
    // contents.
    if (!FScaled) {
        FScaled = true;
        // The layout was made for a 9-point font.
        QWidget *main = QApplication::activeWindow();
        const QFont font = main ? main->font() : QApplication::font();
        QScreen *screen = QGuiApplication::primaryScreen();
        // Applies at 96 dpi with a font of another size. With 12 points the factor is 12 / 9, so a
        // width of 480 becomes 640; the height is set from the contents below.
        if (font.pointSizeF() > 0 && !qFuzzyCompare(font.pointSizeF(), 9.0) && screen &&
            qRound(screen->logicalDotsPerInch()) == 96) {
            const double factor = font.pointSizeF() / 9.0;
            resize(int(std::lround(width() * factor)), height());
        }
        // As tall as what it holds: any more would stand as an empty band
        // between the holder's details and the check box.
        UpdateUI();
        resize(width(), sizeHint().height());
    } else {
        UpdateUI();
    }
    // Centres the dialog on the active window. With that centre at (500, 400) and a dialog of 480
    // x 300, whose own centre is (239, 149), the corner goes to (261, 251).
    if (QWidget *main = QApplication::activeWindow(); main && main != this)
        move(main->geometry().center() - rect().center());
    QDialog::showEvent(event);
}

// Fills the dialog from the first holder in the list and leaves it unchanged if there is none.
// With several holders the next one appears after the first has gone, when RecheckDone calls this
// again.
void TfrmFileInUseDialog::UpdateUI()
{
    if (!FLockinProcess || FLockinProcess->LockingProcesses().empty())
        return;
    if (QWidget *owner = parentWidget())
        QApplication::alert(owner->window());
    QApplication::beep();
    const TLockingProcessInfo &info = *FLockinProcess->LockingProcesses().front();
    const QString filePath = FLockinProcess->FilePath();
    lblFileName->setText(QFileInfo(filePath).fileName());
    lblFilePath->setText(filePath);
    lblFilePath->setToolTip(filePath);
    lblProcessName->setText(info.ProcessName());
    lblPID->setText(QString::number(info.ProcessId()));
    lblProcessPath->setText(info.ProcessPath());
    lblProcessPath->setToolTip(info.ProcessPath());
    lblProcessUser->setText(info.ProcessUser());
    // Stored before the buttons are set, because SetButtonsEnabled reads it to decide on Switch
    // and Close.
    FLockingProcessMainHwnd = info.MainWindow();
    SetButtonsEnabled(true);
    imgFile->setPixmap(Icon48(filePath));
    const QPixmap app = Icon48(info.ProcessPath());
    // A null pixmap is passed on unscaled, which clears the icon of the holder shown before.
    imgApp->setPixmap(app.isNull() ? app : app.scaled(imgApp->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

// True restores what suits the holder and does not simply switch everything on: for one without a
// window, Switch and Close stay off while Kill is offered.
void TfrmFileInUseDialog::SetButtonsEnabled(bool enabled)
{
    const bool hasWindow = FLockingProcessMainHwnd != 0;
    btnSwitchTo->setEnabled(enabled && hasWindow);
    btnCloseFile->setEnabled(enabled && hasWindow);
    // Killing ourselves would end the operation that asks and everything else
    // the program is doing.
    const bool own = FLockinProcess && !FLockinProcess->LockingProcesses().empty() &&
                     FLockinProcess->LockingProcesses().front()->ProcessId() == uint32_t(::getpid());
    btnKill->setEnabled(enabled && !own);
    btnRetry->setEnabled(enabled);
    btnIgnore->setEnabled(enabled);
    btnAbort->setEnabled(enabled);
}

void TfrmFileInUseDialog::btnSwitchToClick()
{
    if (FLockinProcess && !FLockinProcess->LockingProcesses().empty())
        FLockinProcess->LockingProcesses().front()->BringProcessToFront();
}

void TfrmFileInUseDialog::btnCloseFileClick()
{
    if (!FLockinProcess || FLockinProcess->LockingProcesses().empty() || FLockingProcessMainHwnd == 0)
        return;
    // Uses the window found by the last UpdateUI, the one that the button was enabled for.
    TX11::Instance().DeleteWindow(FLockingProcessMainHwnd);
    RecheckLock();
}

void TfrmFileInUseDialog::btnKillClick()
{
    if (!FLockinProcess || FLockinProcess->LockingProcesses().empty())
        return;
    const QString question =
        TLText("frmFileInUseDialogKillConfirm1") + QStringLiteral("\r\n") + TLText("frmFileInUseDialogKillConfirm2");
    // Killing loses unsaved work in the other program, so anything but Yes leaves it running and
    // the dialog as it was.
    if (MessageBox(question, MB_YESNO | MB_ICONWARNING) != mrYes)
        return;
    // The result is not needed here: the new scan shows whether the holder is gone, and one that
    // survived is simply displayed again.
    FLockinProcess->LockingProcesses().front()->KillProcess();
    RecheckLock();
}

// The holder needs a moment to go away; the window stays responsive meanwhile
// with its buttons off, so nothing can be pressed twice.
void TfrmFileInUseDialog::RecheckLock()
{
    SetButtonsEnabled(false);
    FRecheckTimer->start(RecheckDelayMs);
}

void TfrmFileInUseDialog::RecheckDone()
{
    if (!FLockinProcess)
        return;
    // Replaces the whole list, so a process that opened the file in the meantime is found as well.
    FLockinProcess->AcquireInfo();
    if (FLockinProcess->IsLocked()) {
        // Also switches the buttons back on, now for whichever holder comes first.
        UpdateUI();
        return;
    }
    // The dialog object is kept for a later ShowDialog, so its buttons are not left switched off.
    // mrOk tells the caller that the scan found no holder any more.
    SetButtonsEnabled(true);
    done(mrOk);
}
