// Sets of enumeration members as 32-bit masks: member n is bit n, the form
// the program's sets are stored and passed in.
#pragma once

#include <cstdint>
#include <initializer_list>

template <typename Enum>
constexpr uint32_t SetOf(std::initializer_list<Enum> members)
{
    uint32_t s = 0;
    for (Enum m : members)
        s |= 1u << int(m);
    return s;
}

template <typename Enum>
constexpr bool InSet(uint32_t set, Enum member)
{
    return set & (1u << int(member));
}
