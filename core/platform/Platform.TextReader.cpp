#include "core/platform/Platform.TextReader.h"

#include <algorithm>
#include <cstring>

#include "core/platform/Platform.Text.h"

namespace Tablora {

namespace {

void AppendReplacement(std::string& AText) { AText.append("\xEF\xBF\xBD"); }

}  // namespace

TStreamTextReader::TStreamTextReader(TStream& AStream, size_t ABufferSize)
    : FStream(AStream), FBuffer(std::max<size_t>(ABufferSize, 16)) {}

bool TStreamTextReader::Fill() {
  if (FAtEnd) return false;
  if (FBegin > 0) {
    std::memmove(FBuffer.data(), FBuffer.data() + FBegin, FEnd - FBegin);
    FEnd -= FBegin;
    FBegin = 0;
  }
  if (FEnd == FBuffer.size()) return true;
  const size_t Got = FStream.Read(FBuffer.data() + FEnd, FBuffer.size() - FEnd);
  if (Got == 0) {
    FAtEnd = true;
    return false;
  }
  FEnd += Got;
  return true;
}

void TStreamTextReader::DetectByteOrderMark() {
  FStarted = true;
  while (FEnd - FBegin < 3 && Fill()) {
  }
  const uint8_t* B = FBuffer.data() + FBegin;
  const size_t N = FEnd - FBegin;
  if (N >= 3 && B[0] == 0xEF && B[1] == 0xBB && B[2] == 0xBF) {
    FBegin += 3;
  } else if (N >= 2 && B[0] == 0xFF && B[1] == 0xFE) {
    FEncoding = TTextEncoding::teUtf16LE;
    FBegin += 2;
  } else if (N >= 2 && B[0] == 0xFE && B[1] == 0xFF) {
    FEncoding = TTextEncoding::teUtf16BE;
    FBegin += 2;
  }
}

bool TStreamTextReader::ReadChunk(std::string& AText) {
  AText.clear();
  if (!FStarted) DetectByteOrderMark();
  while (AText.empty()) {
    Fill();
    if (FBegin == FEnd) return false;
    if (FEncoding == TTextEncoding::teUtf8)
      DecodeUtf8(AText);
    else
      DecodeUtf16(AText);
  }
  return true;
}

std::string TStreamTextReader::ReadToEnd() {
  std::string Result, Chunk;
  while (ReadChunk(Chunk)) Result += Chunk;
  return Result;
}

void TStreamTextReader::DecodeUtf8(std::string& AText) {
  const uint8_t* P = FBuffer.data() + FBegin;
  const uint8_t* const E = FBuffer.data() + FEnd;
  AText.reserve(AText.size() + static_cast<size_t>(E - P));
  while (P < E) {
    const uint8_t* Run = P;
    for (uint64_t Word; E - P >= 8; P += 8) {
      std::memcpy(&Word, P, 8);
      if (Word & 0x8080808080808080ull) break;
    }
    while (P < E && *P < 0x80) ++P;
    if (P > Run) AText.append(reinterpret_cast<const char*>(Run), static_cast<size_t>(P - Run));
    if (P == E) break;
    // The well-formed sequences of the Unicode standard (no overlong forms,
    // no surrogates, nothing above U+10FFFF): the lead byte fixes the length
    // and the range of the second byte.
    const uint8_t Lead = *P;
    size_t Need = 0;
    uint8_t Lo = 0x80, Hi = 0xBF;
    if (Lead >= 0xC2 && Lead <= 0xDF) {
      Need = 1;
    } else if (Lead == 0xE0) {
      Need = 2;
      Lo = 0xA0;
    } else if ((Lead >= 0xE1 && Lead <= 0xEC) || Lead == 0xEE || Lead == 0xEF) {
      Need = 2;
    } else if (Lead == 0xED) {
      Need = 2;
      Hi = 0x9F;
    } else if (Lead == 0xF0) {
      Need = 3;
      Lo = 0x90;
    } else if (Lead >= 0xF1 && Lead <= 0xF3) {
      Need = 3;
    } else if (Lead == 0xF4) {
      Need = 3;
      Hi = 0x8F;
    } else {
      AppendReplacement(AText);
      ++P;
      continue;
    }
    size_t Have = 0;
    const uint8_t* Q = P + 1;
    for (; Have < Need && Q < E; ++Have, ++Q) {
      const uint8_t C = *Q;
      if (Have == 0 ? (C < Lo || C > Hi) : (C < 0x80 || C > 0xBF)) break;
    }
    if (Have == Need) {
      AText.append(reinterpret_cast<const char*>(P), Need + 1);
      P = Q;
      continue;
    }
    if (Q == E && !FAtEnd) break;  // the rest of the character is still to come
    // One replacement for the longest valid start of a sequence.
    AppendReplacement(AText);
    P = Q;
  }
  FBegin = static_cast<size_t>(P - FBuffer.data());
}

void TStreamTextReader::DecodeUtf16(std::string& AText) {
  const bool Little = FEncoding == TTextEncoding::teUtf16LE;
  const uint8_t* P = FBuffer.data() + FBegin;
  const uint8_t* const E = FBuffer.data() + FEnd;
  auto Unit = [Little](const uint8_t* Q) {
    return Little ? static_cast<char32_t>(Q[0] | (Q[1] << 8)) : static_cast<char32_t>((Q[0] << 8) | Q[1]);
  };
  while (E - P >= 2) {
    const char32_t U = Unit(P);
    if (U < 0x80) {
      AText.push_back(static_cast<char>(U));
      P += 2;
    } else if (U >= 0xD800 && U <= 0xDBFF) {
      if (E - P < 4) {
        if (!FAtEnd) break;
        AppendReplacement(AText);
        P += 2;
        continue;
      }
      const char32_t Low = Unit(P + 2);
      if (Low >= 0xDC00 && Low <= 0xDFFF) {
        AppendCodePoint(AText, 0x10000 + ((U - 0xD800) << 10) + (Low - 0xDC00));
        P += 4;
      } else {
        AppendReplacement(AText);
        P += 2;
      }
    } else if (U >= 0xDC00 && U <= 0xDFFF) {
      AppendReplacement(AText);
      P += 2;
    } else {
      AppendCodePoint(AText, U);
      P += 2;
    }
  }
  if (E - P == 1 && FAtEnd) {
    AppendReplacement(AText);
    ++P;
  }
  FBegin = static_cast<size_t>(P - FBuffer.data());
}

std::string DecodeText(std::string_view ABytes) {
  TMemoryStream Stream(ABytes);
  TStreamTextReader Reader(Stream, 65536);
  return Reader.ReadToEnd();
}

}  // namespace Tablora
