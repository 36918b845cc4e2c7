#include "core/platform/Platform.Stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

namespace Tablora {

std::string SystemErrorText(int AError) {
  char Buffer[256];
  // The GNU strerror_r may return a static text instead of filling Buffer.
  const char* Text = strerror_r(AError, Buffer, sizeof Buffer);
  return Text ? std::string(Text) : std::string("Unknown error");
}

// ---- TStream ----

void TStream::ReadBuffer(void* ABuffer, size_t ACount) {
  auto* Out = static_cast<char*>(ABuffer);
  while (ACount > 0) {
    const size_t Got = Read(Out, ACount);
    if (Got == 0) throw Exception("Stream read error");
    Out += Got;
    ACount -= Got;
  }
}

std::string TStream::ReadToEnd() {
  std::string Result;
  const int64_t Left = Size() - Position();
  if (Left > 0) Result.reserve(static_cast<size_t>(Left));
  char Buffer[65536];
  for (size_t Got; (Got = Read(Buffer, sizeof Buffer)) > 0;) Result.append(Buffer, Got);
  return Result;
}

int64_t TStream::CopyFrom(TStream& ASource) {
  int64_t Total = 0;
  char Buffer[65536];
  for (size_t Got; (Got = ASource.Read(Buffer, sizeof Buffer)) > 0; Total += static_cast<int64_t>(Got))
    Write(Buffer, Got);
  return Total;
}

// ---- TMemoryStream ----

size_t TMemoryStream::Read(void* ABuffer, size_t ACount) {
  if (FPosition >= FData.size()) return 0;
  const size_t Got = std::min(ACount, FData.size() - FPosition);
  std::memcpy(ABuffer, FData.data() + FPosition, Got);
  FPosition += Got;
  return Got;
}

void TMemoryStream::Write(const void* ABuffer, size_t ACount) {
  if (ACount == 0) return;
  if (ACount > FData.max_size() - FPosition) throw Exception("Stream write error");
  const size_t End = FPosition + ACount;
  if (End > FData.size()) FData.resize(End);
  std::memcpy(FData.data() + FPosition, ABuffer, ACount);
  FPosition = End;
}

int64_t TMemoryStream::Seek(int64_t AOffset, TSeekOrigin AOrigin) {
  int64_t Base = 0;
  if (AOrigin == TSeekOrigin::soCurrent) Base = static_cast<int64_t>(FPosition);
  if (AOrigin == TSeekOrigin::soEnd) Base = static_cast<int64_t>(FData.size());
  if ((AOffset < 0 && Base + AOffset < 0) ||
      (AOffset > 0 && AOffset > std::numeric_limits<int64_t>::max() - Base))
    throw Exception("Stream seek error");
  FPosition = static_cast<size_t>(Base + AOffset);
  return static_cast<int64_t>(FPosition);
}

void TMemoryStream::SetSize(int64_t ASize) {
  if (ASize < 0 || static_cast<uint64_t>(ASize) > FData.max_size()) throw Exception("Stream write error");
  FData.resize(static_cast<size_t>(ASize));
  if (FPosition > FData.size()) FPosition = FData.size();
}

// ---- TFileStream ----

TFileStream::~TFileStream() {
  if (FHandle >= 0) ::close(FHandle);
}

std::unique_ptr<TFileStream> TFileStream::OpenRead(const std::string& AFileName) {
  // Without blocking: a pipe or device named like a file must neither hang
  // the open nor feed a reader without end.
  const int Fd = ::open(AFileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (Fd < 0) {
    const int Error = errno;
    throw Exception("Cannot open file \"" + AFileName + "\". " + SystemErrorText(Error));
  }
  struct stat St {};
  const int Error = ::fstat(Fd, &St) != 0 ? errno : S_ISDIR(St.st_mode) ? EISDIR : !S_ISREG(St.st_mode) ? ENODEV : 0;
  if (Error != 0 || ::fcntl(Fd, F_SETFL, 0) != 0) {
    ::close(Fd);
    throw Exception("Cannot open file \"" + AFileName + "\". " + SystemErrorText(Error ? Error : errno));
  }
  return std::make_unique<TFileStream>(Fd, AFileName);
}

void TFileStream::Fail(const char* AWhat, int AError) const {
  throw Exception(std::string(AWhat) + " \"" + FFileName + "\". " + SystemErrorText(AError));
}

size_t TFileStream::Read(void* ABuffer, size_t ACount) {
  for (;;) {
    const ssize_t Got = ::read(FHandle, ABuffer, ACount);
    if (Got >= 0) return static_cast<size_t>(Got);
    if (errno != EINTR) Fail("Cannot read file", errno);
  }
}

void TFileStream::Write(const void* ABuffer, size_t ACount) {
  const auto* In = static_cast<const char*>(ABuffer);
  while (ACount > 0) {
    const ssize_t Put = ::write(FHandle, In, ACount);
    if (Put < 0) {
      if (errno == EINTR) continue;
      Fail("Cannot write file", errno);
    }
    // No progress (a full device reporting 0) must not loop for ever.
    if (Put == 0) Fail("Cannot write file", ENOSPC);
    In += Put;
    ACount -= static_cast<size_t>(Put);
  }
}

int64_t TFileStream::Seek(int64_t AOffset, TSeekOrigin AOrigin) {
  const int Whence = AOrigin == TSeekOrigin::soBeginning ? SEEK_SET
                     : AOrigin == TSeekOrigin::soCurrent ? SEEK_CUR
                                                         : SEEK_END;
  const off_t At = ::lseek(FHandle, static_cast<off_t>(AOffset), Whence);
  if (At < 0) Fail("Cannot seek in file", errno);
  return static_cast<int64_t>(At);
}

int64_t TFileStream::Position() const {
  const off_t At = ::lseek(FHandle, 0, SEEK_CUR);
  if (At < 0) Fail("Cannot seek in file", errno);
  return static_cast<int64_t>(At);
}

int64_t TFileStream::Size() const {
  struct stat St {};
  if (::fstat(FHandle, &St) != 0) Fail("Cannot read file", errno);
  return static_cast<int64_t>(St.st_size);
}

void TFileStream::SetSize(int64_t ASize) {
  if (ASize < 0) Fail("Cannot write file", EINVAL);
  if (::ftruncate(FHandle, static_cast<off_t>(ASize)) != 0) Fail("Cannot write file", errno);
  if (Position() > ASize) Seek(ASize, TSeekOrigin::soBeginning);
}

void TFileStream::Sync() {
  if (::fsync(FHandle) != 0) Fail("Cannot write file", errno);
}

void TFileStream::Close() {
  if (FHandle < 0) return;
  const int Fd = FHandle;
  FHandle = -1;
  // After close the descriptor is gone whatever it reports (also on EINTR).
  if (::close(Fd) != 0 && errno != EINTR) Fail("Cannot write file", errno);
}

}  // namespace Tablora
