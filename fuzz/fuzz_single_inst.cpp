// A second start hands its arguments to the running window over a local
// socket. Whatever payload arrives, the decoder reads it without fault, and
// what it accepts encodes into a payload that reads back the same.
#include "FuzzSupport.h"

// The header holds a guarded pointer to the main window: the type must be whole.
#include <QWidget>

#include "app/UHandleNonCMDParams.h"
#include "app/USingleInst.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    if (size > 256 * 1024)
        return 0;
    const QByteArray payload(reinterpret_cast<const char *>(bytes), qsizetype(size));
    QStringList arguments;
    if (!TSingleInst::DecodeArguments(payload, arguments))
        return 0;
    // What the handler is given.
    (void)TLArgumentTokens(arguments);
    QStringList again;
    if (!TSingleInst::DecodeArguments(TSingleInst::EncodeArguments(arguments), again) || again != arguments)
        std::abort();
    const QByteArray frame = TSingleInst::EncodeFrame(0x49534C54u, payload);
    if (frame.size() != payload.size() + 8)
        std::abort();
    return 0;
}
