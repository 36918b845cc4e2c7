// A small bit set over an enum class, for the API's sets of enumeration members.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <type_traits>

namespace Tablora {

template <typename E, int Size = 64>
class TSet {
  static_assert(std::is_enum_v<E>, "TSet is a set of enumeration members");
  static_assert(Size > 0 && Size <= 64, "TSet holds at most 64 members");

 public:
  constexpr TSet() = default;
  constexpr TSet(std::initializer_list<E> Members) {
    for (E M : Members) Include(M);
  }

  constexpr bool Contains(E M) const { return (FBits & Bit(M)) != 0; }
  constexpr void Include(E M) { FBits |= Bit(M); }
  constexpr void Exclude(E M) { FBits &= ~Bit(M); }
  constexpr bool Empty() const { return FBits == 0; }
  constexpr uint64_t Bits() const { return FBits; }
  static constexpr TSet FromBits(uint64_t Bits) {
    TSet S;
    S.FBits = Bits;
    return S;
  }

  constexpr TSet operator+(TSet O) const { return FromBits(FBits | O.FBits); }
  constexpr TSet operator-(TSet O) const { return FromBits(FBits & ~O.FBits); }
  constexpr TSet operator*(TSet O) const { return FromBits(FBits & O.FBits); }
  constexpr TSet& operator+=(TSet O) { FBits |= O.FBits; return *this; }
  constexpr TSet& operator-=(TSet O) { FBits &= ~O.FBits; return *this; }
  constexpr bool operator==(const TSet&) const = default;

 private:
  static constexpr uint64_t Bit(E M) {
    auto Index = static_cast<uint64_t>(static_cast<std::underlying_type_t<E>>(M));
    return Index < static_cast<uint64_t>(Size) ? (uint64_t{1} << Index) : 0;
  }
  uint64_t FBits = 0;
};

}  // namespace Tablora
