// The program's own single-instance identity: a running main window answers
// only starts of the same product version, and only hand-overs that carry
// the program's tag.
#pragma once

#include "app/USingleInst.h"

// The tag every copy of the program puts on a hand-over ("TLSI"). Copies that
// are to accept each other's hand-overs must agree on it.
constexpr uint32_t TLSingleInstWaterMark = 0x49534C54u;

class TMySingleInst : public TSingleInst
{
public:
    // "Trovelander." followed by the running executable's product version.
    QString WdwClassName() const override;
    uint32_t WaterMark() const override;
};

// Makes TMySingleInst the class SingleInst() creates. Called once at start-up,
// before the first use of SingleInst().
void RegisterMySingleInst();
