#include "core/platform/Platform.Stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace Tablora {
namespace {

TEST(Stream, MemoryStreamSeeksReadsAndGrows) {
  TMemoryStream S;
  S.WriteString("hello");
  EXPECT_EQ(S.Size(), 5);
  EXPECT_EQ(S.Position(), 5);
  // Writing past the end fills the gap with zero bytes.
  S.Seek(2, TSeekOrigin::soCurrent);
  S.WriteString("!");
  EXPECT_EQ(S.DataString(), std::string("hello\0\0!", 8));
  S.SetPosition(1);
  char Buffer[3];
  S.ReadBuffer(Buffer, 3);
  EXPECT_EQ(std::string(Buffer, 3), "ell");
  EXPECT_EQ(S.Seek(-1, TSeekOrigin::soEnd), 7);
  EXPECT_EQ(S.ReadToEnd(), "!");
  EXPECT_EQ(S.Read(Buffer, 3), 0u);
  EXPECT_THROW(S.ReadBuffer(Buffer, 1), Exception);
  EXPECT_THROW(S.Seek(-9, TSeekOrigin::soEnd), Exception);
  S.SetSize(2);
  EXPECT_EQ(S.Position(), 2);
  EXPECT_EQ(S.DataString(), "he");
}

TEST(Stream, FileStreamReadsWritesAndCopies) {
  const std::string Path = std::filesystem::temp_directory_path() / ("tablora_stream_" + std::to_string(getpid()));
  {
    const int Fd = ::open(Path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(Fd, 0);
    TFileStream F(Fd, Path);
    TMemoryStream Source("abcdef");
    EXPECT_EQ(F.CopyFrom(Source), 6);
    F.Sync();
    EXPECT_EQ(F.Size(), 6);
    F.SetPosition(2);
    EXPECT_EQ(F.ReadToEnd(), "cdef");
    F.SetSize(3);
    EXPECT_EQ(F.Position(), 3);
    F.Close();
    EXPECT_THROW(F.WriteString("x"), Exception);  // closed
  }
  // A pipe is no file: refused at once instead of waiting for a writer.
  const std::string Fifo = Path + ".fifo";
  ASSERT_EQ(::mkfifo(Fifo.c_str(), 0600), 0);
  EXPECT_THROW(TFileStream::OpenRead(Fifo), Exception);
  std::filesystem::remove(Fifo);
  auto R = TFileStream::OpenRead(Path);
  EXPECT_EQ(R->ReadToEnd(), "abc");
  R.reset();
  std::filesystem::remove(Path);
  try {
    TFileStream::OpenRead(Path);
    FAIL();
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message().rfind("Cannot open file \"" + Path + "\". ", 0), 0u) << E.what();
  }
}

}  // namespace
}  // namespace Tablora
