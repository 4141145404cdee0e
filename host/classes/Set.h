// A set of enumerators in the host's style ([csLoading, csReading]): a bit mask over an
// enumeration whose ordinals are 0 to 63. Component states, options and published set
// properties are all built on it; the published-property registry stores a set as its mask.
#pragma once

#include <cstdint>
#include <initializer_list>

namespace host {

template <class E>
class TSet {
public:
    constexpr TSet() noexcept = default;
    constexpr TSet(std::initializer_list<E> Items) noexcept {
        for (E Item : Items)
            Include(Item);
    }
    static constexpr TSet FromMask(std::uint64_t Mask) noexcept {
        TSet Result;
        Result.FMask = Mask;
        return Result;
    }

    constexpr std::uint64_t Mask() const noexcept { return FMask; }
    constexpr bool Contains(E Item) const noexcept { return (FMask & Bit(Item)) != 0; }
    constexpr bool Empty() const noexcept { return FMask == 0; }
    constexpr TSet& Include(E Item) noexcept { FMask |= Bit(Item); return *this; }
    constexpr TSet& Exclude(E Item) noexcept { FMask &= ~Bit(Item); return *this; }

    constexpr TSet operator+(TSet Other) const noexcept { return FromMask(FMask | Other.FMask); }
    constexpr TSet operator-(TSet Other) const noexcept { return FromMask(FMask & ~Other.FMask); }
    constexpr TSet operator*(TSet Other) const noexcept { return FromMask(FMask & Other.FMask); }
    constexpr TSet& operator+=(TSet Other) noexcept { FMask |= Other.FMask; return *this; }
    constexpr TSet& operator-=(TSet Other) noexcept { FMask &= ~Other.FMask; return *this; }
    constexpr bool operator==(const TSet&) const noexcept = default;

private:
    static constexpr std::uint64_t Bit(E Item) noexcept {
        return std::uint64_t{1} << static_cast<unsigned>(Item);
    }
    std::uint64_t FMask = 0;
};

} // namespace host
