#include "platform/ftp/FtpClient.h"

struct TFTPSend::TPrivate
{
};

TFTPSend::TFTPSend() : d(std::make_unique<TPrivate>()) {}
TFTPSend::~TFTPSend() = default;
