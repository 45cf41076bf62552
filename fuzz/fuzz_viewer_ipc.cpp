// The viewer processes and the main process talk over a local socket; a
// crashed or foreign peer can send anything. Whatever the bytes: frames are
// taken out one by one or the stream is given up, and every message taken
// encodes into a frame that reads back as the same message.
#include "FuzzSupport.h"

#include "viewer/TLViewerIPC.h"

#include <cstdint>
#include <cstdlib>

namespace {

bool Same(const TTLIPCMessage &a, const TTLIPCMessage &b)
{
    if (a.Kind != b.Kind || a.ID != b.ID || a.Count() != b.Count())
        return false;
    for (int i = 0; i < a.Count(); ++i) {
        const TTLIPCMessage::TValue &x = a.Values()[i];
        const TTLIPCMessage::TValue &y = b.Values()[i];
        if (x.Name != y.Name || x.IsBool != y.IsBool || (x.IsBool ? x.Bool != y.Bool : x.Text != y.Text))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    if (size > 256 * 1024)
        return 0;
    QByteArray buffer(reinterpret_cast<const char *>(bytes), qsizetype(size));
    for (;;) {
        const qsizetype before = buffer.size();
        TTLIPCMessage message;
        const TTLIPCTake take = TLTakeIPCFrame(buffer, message);
        if (take != TTLIPCTake::ipcFrame) {
            if (take == TTLIPCTake::ipcNeedMore && buffer.size() != before)
                std::abort(); // waiting for more keeps what is there
            break;
        }
        if (buffer.size() >= before)
            std::abort(); // a frame taken makes the buffer shorter
        QByteArray again = TLEncodeIPCFrame(message);
        TTLIPCMessage back;
        if (TLTakeIPCFrame(again, back) != TTLIPCTake::ipcFrame || !again.isEmpty() || !Same(message, back))
            std::abort();
    }
    return 0;
}
