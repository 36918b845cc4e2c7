#include "core/platform/Platform.Base64.h"

#include <array>

namespace Tablora {

namespace {

constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr size_t LineLength = 76;

constexpr std::array<int8_t, 256> MakeValues() {
  std::array<int8_t, 256> Values{};
  for (auto& V : Values) V = -1;
  for (int I = 0; I < 64; ++I) Values[static_cast<uint8_t>(Alphabet[I])] = static_cast<int8_t>(I);
  return Values;
}
constexpr std::array<int8_t, 256> Values = MakeValues();

}  // namespace

std::string Base64Encode(const void* AData, size_t ASize) {
  const auto* In = static_cast<const uint8_t*>(AData);
  const size_t Chars = (ASize + 2) / 3 * 4;
  std::string Out;
  Out.reserve(Chars + (Chars / LineLength) * 2);
  size_t Column = 0;
  auto Put = [&](char C) {
    if (Column == LineLength) {
      Out.append("\r\n");
      Column = 0;
    }
    Out.push_back(C);
    ++Column;
  };
  size_t I = 0;
  for (; I + 3 <= ASize; I += 3) {
    const uint32_t Group = (uint32_t{In[I]} << 16) | (uint32_t{In[I + 1]} << 8) | In[I + 2];
    Put(Alphabet[Group >> 18]);
    Put(Alphabet[(Group >> 12) & 63]);
    Put(Alphabet[(Group >> 6) & 63]);
    Put(Alphabet[Group & 63]);
  }
  if (const size_t Left = ASize - I; Left > 0) {
    const uint32_t Group = (uint32_t{In[I]} << 16) | (Left == 2 ? uint32_t{In[I + 1]} << 8 : 0);
    Put(Alphabet[Group >> 18]);
    Put(Alphabet[(Group >> 12) & 63]);
    Put(Left == 2 ? Alphabet[(Group >> 6) & 63] : '=');
    Put('=');
  }
  return Out;
}

bool TryBase64Decode(std::string_view AText, std::vector<uint8_t>& ABytes) {
  ABytes.clear();
  ABytes.reserve(AText.size() / 4 * 3 + 2);
  uint32_t Bits = 0;
  int BitCount = 0;
  size_t DataChars = 0, Padding = 0;
  for (const char C : AText) {
    if (C == '\r' || C == '\n' || C == ' ' || C == '\t') continue;
    if (C == '=') {
      if (++Padding > 2) break;
      continue;
    }
    const int8_t V = Values[static_cast<uint8_t>(C)];
    if (V < 0 || Padding > 0) {
      Padding = 3;  // marks the failure
      break;
    }
    Bits = (Bits << 6) | static_cast<uint32_t>(V);
    BitCount += 6;
    ++DataChars;
    if (BitCount >= 8) {
      BitCount -= 8;
      ABytes.push_back(static_cast<uint8_t>(Bits >> BitCount));
      Bits &= (1u << BitCount) - 1;
    }
  }
  const bool Valid = Padding <= 2 && DataChars % 4 != 1 && (Padding == 0 || (DataChars + Padding) % 4 == 0);
  if (!Valid) ABytes.clear();
  return Valid;
}

}  // namespace Tablora
