#include "models/frmSearchFS.h"

namespace {
std::function<std::unique_ptr<TFrmSearchFS>()> &Factory()
{
    static std::function<std::unique_ptr<TFrmSearchFS>()> f;
    return f;
}
} // namespace

void SetSearchModelFactory(std::function<std::unique_ptr<TFrmSearchFS>()> factory)
{
    Factory() = std::move(factory);
}

std::unique_ptr<TFrmSearchFS> MakeSearchModel()
{
    return Factory() ? Factory()() : std::make_unique<TFrmSearchFS>();
}
