#include "core/platform/Platform.Base64.h"

#include <array>
#include <cstring>

namespace Tablora {

namespace {

constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr size_t LineLength = 76;
constexpr size_t LineBytes = LineLength / 4 * 3;

// Sextet values; the marks have a high bit set, so one test of four ORed
// values tells whether a whole group is plain alphabet.
constexpr uint8_t BadMark = 0xFF, BlankMark = 0xFE, PadMark = 0xFD;

constexpr std::array<uint8_t, 256> MakeValues() {
  std::array<uint8_t, 256> Values{};
  for (auto& V : Values) V = BadMark;
  for (int I = 0; I < 64; ++I) Values[static_cast<uint8_t>(Alphabet[I])] = static_cast<uint8_t>(I);
  for (char C : {'\r', '\n', ' ', '\t'}) Values[static_cast<uint8_t>(C)] = BlankMark;
  Values['='] = PadMark;
  return Values;
}
constexpr std::array<uint8_t, 256> Values = MakeValues();

// The two characters of every 12-bit value: a group of three bytes is two
// look-ups.
constexpr std::array<char, 8192> MakePairs() {
  std::array<char, 8192> Pairs{};
  for (int I = 0; I < 4096; ++I) {
    Pairs[2 * I] = Alphabet[I >> 6];
    Pairs[2 * I + 1] = Alphabet[I & 63];
  }
  return Pairs;
}
constexpr std::array<char, 8192> Pairs = MakePairs();

inline char* PutGroup(char* O, uint32_t Group) {
  std::memcpy(O, &Pairs[(Group >> 12) * 2], 2);
  std::memcpy(O + 2, &Pairs[(Group & 4095) * 2], 2);
  return O + 4;
}

}  // namespace

std::string Base64Encode(const void* AData, size_t ASize) {
  const auto* In = static_cast<const uint8_t*>(AData);
  const size_t Chars = (ASize + 2) / 3 * 4;
  std::string Out(Chars == 0 ? 0 : Chars + (Chars - 1) / LineLength * 2, '\0');
  char* O = Out.data();
  size_t I = 0;
  while (I < ASize) {
    const size_t LineEnd = ASize - I >= LineBytes ? I + LineBytes : ASize;
    for (; I + 3 <= LineEnd; I += 3)
      O = PutGroup(O, (uint32_t{In[I]} << 16) | (uint32_t{In[I + 1]} << 8) | In[I + 2]);
    if (const size_t Left = LineEnd - I; Left > 0) {
      const uint32_t Group = (uint32_t{In[I]} << 16) | (Left == 2 ? uint32_t{In[I + 1]} << 8 : 0);
      O = PutGroup(O, Group);
      O[-1] = '=';
      if (Left == 1) O[-2] = '=';
      I = LineEnd;
    }
    if (I < ASize) {
      O[0] = '\r';
      O[1] = '\n';
      O += 2;
    }
  }
  return Out;
}

void Base64AppendJsonEscaped(std::string& AOut, const void* AData, size_t ASize) {
  const auto* In = static_cast<const uint8_t*>(AData);
  // A block of lines at a time, into room for its worst case (every
  // character escaped), cut back to what was written.
  constexpr size_t BlockLines = 64;
  const auto Put = [](char* O, uint32_t Sextet) {
    if (Sextet == 63) *O++ = '\\';
    *O++ = Alphabet[Sextet];
    return O;
  };
  size_t I = 0;
  while (I < ASize) {
    const size_t At = AOut.size();
    AOut.resize(At + BlockLines * (LineLength * 2 + 4));
    char* O = AOut.data() + At;
    for (size_t Line = 0; Line < BlockLines && I < ASize; ++Line) {
      if (I > 0) {
        std::memcpy(O, "\\r\\n", 4);
        O += 4;
      }
      const size_t LineEnd = ASize - I >= LineBytes ? I + LineBytes : ASize;
      for (; I + 3 <= LineEnd; I += 3) {
        const uint32_t Group = (uint32_t{In[I]} << 16) | (uint32_t{In[I + 1]} << 8) | In[I + 2];
        const uint32_t A = Group >> 18, B = (Group >> 12) & 63, C = (Group >> 6) & 63, D = Group & 63;
        if ((A == 63) | (B == 63) | (C == 63) | (D == 63)) {
          O = Put(Put(Put(Put(O, A), B), C), D);
        } else {
          O = PutGroup(O, Group);
        }
      }
      if (const size_t Left = LineEnd - I; Left > 0) {
        const uint32_t Group = (uint32_t{In[I]} << 16) | (Left == 2 ? uint32_t{In[I + 1]} << 8 : 0);
        O = Put(Put(O, Group >> 18), (Group >> 12) & 63);
        if (Left == 2)
          O = Put(O, (Group >> 6) & 63);
        else
          *O++ = '=';
        *O++ = '=';
        I = LineEnd;
      }
    }
    AOut.resize(static_cast<size_t>(O - AOut.data()));
  }
}

bool TryBase64Decode(std::string_view AText, std::vector<uint8_t>& ABytes) {
  ABytes.assign(AText.size() / 4 * 3 + 3, 0);
  uint8_t* O = ABytes.data();
  const auto* P = reinterpret_cast<const uint8_t*>(AText.data());
  const auto* const End = P + AText.size();
  uint32_t Bits = 0;
  int Pending = 0;  // sextets of the group being collected
  size_t DataChars = 0, Padding = 0;
  bool Valid = true;
  while (P < End) {
    if (Pending == 0 && Padding == 0) {
      // Whole groups of alphabet characters, the bulk of any line.
      while (End - P >= 4) {
        const uint8_t A = Values[P[0]], B = Values[P[1]], C = Values[P[2]], D = Values[P[3]];
        if ((A | B | C | D) & 0xC0) break;
        const uint32_t Group = (uint32_t{A} << 18) | (uint32_t{B} << 12) | (uint32_t{C} << 6) | D;
        O[0] = static_cast<uint8_t>(Group >> 16);
        O[1] = static_cast<uint8_t>(Group >> 8);
        O[2] = static_cast<uint8_t>(Group);
        O += 3;
        P += 4;
        DataChars += 4;
      }
      if (P == End) break;
    }
    const uint8_t V = Values[*P++];
    if (V == BlankMark) continue;
    if (V == PadMark) {
      if (++Padding > 2) {
        Valid = false;
        break;
      }
      continue;
    }
    if (V == BadMark || Padding > 0) {
      Valid = false;
      break;
    }
    Bits = (Bits << 6) | V;
    ++DataChars;
    if (++Pending == 4) {
      O[0] = static_cast<uint8_t>(Bits >> 16);
      O[1] = static_cast<uint8_t>(Bits >> 8);
      O[2] = static_cast<uint8_t>(Bits);
      O += 3;
      Bits = 0;
      Pending = 0;
    }
  }
  if (Pending == 2) {
    *O++ = static_cast<uint8_t>(Bits >> 4);
  } else if (Pending == 3) {
    *O++ = static_cast<uint8_t>(Bits >> 10);
    *O++ = static_cast<uint8_t>(Bits >> 2);
  }
  Valid = Valid && DataChars % 4 != 1 && (Padding == 0 || (DataChars + Padding) % 4 == 0);
  if (!Valid) {
    ABytes.clear();
    return false;
  }
  ABytes.resize(static_cast<size_t>(O - ABytes.data()));
  return true;
}

}  // namespace Tablora
