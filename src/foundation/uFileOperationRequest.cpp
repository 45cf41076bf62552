#include "foundation/uFileOperationRequest.h"
TFileOperationRequestHandler SetFileOperationRequestHandler(TFileOperationRequestHandler) { return {}; }
bool RequestFileOperation(const TFileOperationRequest &) { return false; }
bool DefaultFileOperationRequest(const TFileOperationRequest &) { return false; }
