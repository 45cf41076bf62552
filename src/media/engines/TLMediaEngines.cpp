// The engines' module's one entry for the back-ends: the viewer finds it
// with MediaEngineSymbol(kMMWrapperFactorySymbol) and asks it for a kind.
#include "media/TLMMWrappers.h"

extern "C" __attribute__((visibility("default"))) TBaseMMWrapper *TroveNewMMWrapper(int Kind)
{
    switch (Kind) {
    default:
        return nullptr;
    }
}
