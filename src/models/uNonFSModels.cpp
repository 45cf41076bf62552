#include "models/uNonFSModels.h"

namespace {
TNonFSModelFactories &Factories()
{
    static TNonFSModelFactories f;
    return f;
}
} // namespace

void SetNonFSModelFactories(TNonFSModelFactories factories)
{
    Factories() = std::move(factories);
}

const TNonFSModelFactories &NonFSModelFactories()
{
    return Factories();
}
