#include "tests/support/ZipBuilder.h"

#include <stdexcept>

#include <zip.h>
#include <zlib.h>

namespace Tablora::TestSupport {

std::string BuildZip(const TZipEntries& Entries) {
  zip_error_t Error;
  zip_error_init(&Error);
  zip_source_t* Target = zip_source_buffer_create(nullptr, 0, 0, &Error);
  zip_t* Zip = zip_open_from_source(Target, ZIP_TRUNCATE, &Error);
  if (!Zip) throw std::runtime_error("zip_open_from_source");
  zip_source_keep(Target);
  for (const auto& [Name, Data] : Entries) {
    zip_source_t* Source = zip_source_buffer(Zip, Data.data(), Data.size(), 0);
    if (!Source || zip_file_add(Zip, Name.c_str(), Source, ZIP_FL_ENC_UTF_8) < 0)
      throw std::runtime_error("zip_file_add");
  }
  if (zip_close(Zip) < 0) throw std::runtime_error("zip_close");
  zip_stat_t Stat;
  zip_source_open(Target);
  zip_source_stat(Target, &Stat);
  std::string Bytes(Stat.size, '\0');
  zip_source_read(Target, Bytes.data(), Stat.size);
  zip_source_close(Target);
  zip_source_free(Target);
  zip_error_fini(&Error);
  return Bytes;
}

namespace {

void Put16(std::string& S, uint32_t V) {
  S.push_back(static_cast<char>(V & 0xFF));
  S.push_back(static_cast<char>((V >> 8) & 0xFF));
}
void Put32(std::string& S, uint32_t V) {
  Put16(S, V & 0xFFFF);
  Put16(S, V >> 16);
}

}  // namespace

namespace {

struct TRawEntry {
  std::string Name;
  std::string Data;  // as stored
  uint16_t Method = 0;
  uint32_t Crc = 0;
  uint32_t Size = 0;  // declared uncompressed size
};

std::string RawZip(const std::vector<TRawEntry>& Entries) {
  std::string Zip;
  std::vector<uint32_t> Offsets;
  for (const TRawEntry& E : Entries) {
    Offsets.push_back(static_cast<uint32_t>(Zip.size()));
    Put32(Zip, 0x04034b50);
    Put16(Zip, 20);
    Put16(Zip, 0);
    Put16(Zip, E.Method);
    Put32(Zip, 0);
    Put32(Zip, E.Crc);
    Put32(Zip, static_cast<uint32_t>(E.Data.size()));
    Put32(Zip, E.Size);
    Put16(Zip, static_cast<uint32_t>(E.Name.size()));
    Put16(Zip, 0);
    Zip += E.Name;
    Zip += E.Data;
  }
  auto CdOffset = static_cast<uint32_t>(Zip.size());
  for (size_t I = 0; I < Entries.size(); ++I) {
    const TRawEntry& E = Entries[I];
    Put32(Zip, 0x02014b50);
    Put16(Zip, 20);
    Put16(Zip, 20);
    Put16(Zip, 0);
    Put16(Zip, E.Method);
    Put32(Zip, 0);
    Put32(Zip, E.Crc);
    Put32(Zip, static_cast<uint32_t>(E.Data.size()));
    Put32(Zip, E.Size);
    Put16(Zip, static_cast<uint32_t>(E.Name.size()));
    Put16(Zip, 0);
    Put16(Zip, 0);
    Put16(Zip, 0);
    Put16(Zip, 0);
    Put32(Zip, 0);
    Put32(Zip, Offsets[I]);
    Zip += E.Name;
  }
  auto CdSize = static_cast<uint32_t>(Zip.size()) - CdOffset;
  auto Count = static_cast<uint32_t>(Entries.size() < 0xFFFF ? Entries.size() : 0xFFFF);
  if (Count == 0xFFFF) {
    auto Put64 = [&Zip](uint64_t V) {
      Put32(Zip, static_cast<uint32_t>(V));
      Put32(Zip, static_cast<uint32_t>(V >> 32));
    };
    auto Record = static_cast<uint64_t>(Zip.size());
    Put32(Zip, 0x06064b50);
    Put64(44);  // size of the rest of the record
    Put16(Zip, 45);
    Put16(Zip, 45);
    Put32(Zip, 0);
    Put32(Zip, 0);
    Put64(Entries.size());
    Put64(Entries.size());
    Put64(CdSize);
    Put64(CdOffset);
    Put32(Zip, 0x07064b50);
    Put32(Zip, 0);
    Put64(Record);
    Put32(Zip, 1);
  }
  Put32(Zip, 0x06054b50);
  Put16(Zip, 0);
  Put16(Zip, 0);
  Put16(Zip, Count);
  Put16(Zip, Count);
  Put32(Zip, CdSize);
  Put32(Zip, CdOffset);
  Put16(Zip, 0);
  return Zip;
}

uint32_t CrcOf(const std::string& Data) {
  return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(Data.data()), static_cast<uInt>(Data.size())));
}

}  // namespace

std::string BuildStoredZip(const TZipEntries& Entries) {
  std::vector<TRawEntry> Raw;
  for (const auto& [Name, Data] : Entries)
    Raw.push_back(TRawEntry{Name, Data, 0, CrcOf(Data), static_cast<uint32_t>(Data.size())});
  return RawZip(Raw);
}

std::string BuildZipBomb(const std::string& Name, uint64_t Zeros, uint32_t DeclaredSize) {
  // After a full flush the compressor starts afresh, so every further chunk
  // of zeros compresses to the same bytes: compress two, repeat the second.
  const size_t Chunk = 1 << 20;
  std::string Input(Chunk, '\0');
  z_stream Z{};
  deflateInit2(&Z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
  auto Deflate = [&](size_t Size, int Flush) {
    std::string Out;
    char Buffer[1 << 16];
    Z.next_in = reinterpret_cast<Bytef*>(Input.data());
    Z.avail_in = static_cast<uInt>(Size);
    do {
      Z.next_out = reinterpret_cast<Bytef*>(Buffer);
      Z.avail_out = sizeof Buffer;
      deflate(&Z, Flush);
      Out.append(Buffer, sizeof Buffer - Z.avail_out);
    } while (Z.avail_out == 0 || Z.avail_in > 0);
    return Out;
  };
  std::string Deflated = Deflate(Chunk, Z_FULL_FLUSH);
  std::string Repeated = Deflate(Chunk, Z_FULL_FLUSH);
  for (uint64_t Done = 2 * Chunk; Done < Zeros; Done += Chunk) Deflated += Repeated;
  Deflated += Repeated;
  Deflated += Deflate(0, Z_FINISH);
  deflateEnd(&Z);
  // A reader stops long before a CRC of a large declared size matters.
  uint32_t Crc = DeclaredSize <= Chunk ? CrcOf(std::string(DeclaredSize, '\0')) : 0;
  return RawZip({TRawEntry{Name, Deflated, 8, Crc, DeclaredSize}});
}

}  // namespace Tablora::TestSupport
