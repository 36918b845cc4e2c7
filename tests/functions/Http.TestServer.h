// A small HTTP server on the loopback address for the tests of the web
// functions: one thread, one connection at a time, an ephemeral port. It
// counts requests and keeps the last request's head; each reply comes from
// the test's handler, by path.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace Tablora::TestSupport {

struct THttpReply {
  enum class TMode { hmNormal, hmSilent, hmEndless };
  int Status = 200;
  std::string Body;
  std::string Headers;  // extra header lines, each ending in CR LF
  TMode Mode = TMode::hmNormal;
  size_t EndlessBytes = 0;  // hmEndless: stops after this many body bytes
};

class TLoopbackHttpServer {
 public:
  using THandler = std::function<THttpReply(const std::string& Path)>;

  explicit TLoopbackHttpServer(THandler AHandler) : FHandler(std::move(AHandler)) {
    FListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in Addr{};
    Addr.sin_family = AF_INET;
    Addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    Addr.sin_port = 0;
    const int One = 1;
    ::setsockopt(FListen, SOL_SOCKET, SO_REUSEADDR, &One, sizeof One);
    if (::bind(FListen, reinterpret_cast<sockaddr*>(&Addr), sizeof Addr) != 0 || ::listen(FListen, 16) != 0) return;
    socklen_t Length = sizeof Addr;
    ::getsockname(FListen, reinterpret_cast<sockaddr*>(&Addr), &Length);
    FPort = ntohs(Addr.sin_port);
    if (::pipe2(FWake, O_CLOEXEC) != 0) return;
    FThread = std::thread([this] { Run(); });
  }

  ~TLoopbackHttpServer() {
    FStop = true;
    if (FWake[1] >= 0) (void)!::write(FWake[1], "x", 1);
    if (FThread.joinable()) FThread.join();
    for (int Fd : {FListen, FWake[0], FWake[1]})
      if (Fd >= 0) ::close(Fd);
  }

  int Port() const { return FPort; }
  std::string Url(std::string_view Path) const { return "http://127.0.0.1:" + std::to_string(FPort) + std::string(Path); }
  int Requests() const { return FRequests; }
  size_t BytesSent() const { return FBytesSent; }
  std::string LastHead() const {
    std::lock_guard<std::mutex> Lock(FMutex);
    return FLastHead;
  }
  std::string LastPath() const {
    std::lock_guard<std::mutex> Lock(FMutex);
    return FLastPath;
  }

 private:
  // Waits until Fd is ready for Events or the server stops; false on stop.
  bool Wait(int Fd, short Events) {
    pollfd Fds[2] = {{Fd, Events, 0}, {FWake[0], POLLIN, 0}};
    for (;;) {
      if (::poll(Fds, 2, -1) < 0) return false;
      if (Fds[1].revents) return false;
      if (Fds[0].revents) return true;
    }
  }

  void Run() {
    while (!FStop) {
      if (!Wait(FListen, POLLIN)) return;
      const int Conn = ::accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
      if (Conn < 0) continue;
      Serve(Conn);
      ::close(Conn);
    }
  }

  bool SendAll(int Conn, std::string_view Data) {
    while (!Data.empty()) {
      if (!Wait(Conn, POLLOUT)) return false;
      const ssize_t N = ::send(Conn, Data.data(), Data.size(), MSG_NOSIGNAL);
      if (N <= 0) return false;
      FBytesSent += static_cast<size_t>(N);
      Data.remove_prefix(static_cast<size_t>(N));
    }
    return true;
  }

  void Serve(int Conn) {
    std::string Head;
    char Buffer[4096];
    while (Head.find("\r\n\r\n") == std::string::npos) {
      if (!Wait(Conn, POLLIN)) return;
      const ssize_t N = ::recv(Conn, Buffer, sizeof Buffer, 0);
      if (N <= 0) return;
      Head.append(Buffer, static_cast<size_t>(N));
    }
    const size_t PathStart = Head.find(' ') + 1;
    const std::string Path = Head.substr(PathStart, Head.find(' ', PathStart) - PathStart);
    {
      std::lock_guard<std::mutex> Lock(FMutex);
      FLastHead = Head.substr(0, Head.find("\r\n\r\n"));
      FLastPath = Path;
    }
    ++FRequests;
    const THttpReply Reply = FHandler(Path);
    if (Reply.Mode == THttpReply::TMode::hmSilent) {
      // Holds the connection without a word until the client gives up.
      while (Wait(Conn, POLLIN))
        if (::recv(Conn, Buffer, sizeof Buffer, 0) <= 0) return;
      return;
    }
    std::string Out = "HTTP/1.1 " + std::to_string(Reply.Status) + " Test\r\nConnection: close\r\n" + Reply.Headers;
    if (Reply.Mode == THttpReply::TMode::hmNormal && Reply.Status != 204 && Reply.Status != 304)
      Out += "Content-Length: " + std::to_string(Reply.Body.size()) + "\r\n";
    Out += "\r\n";
    if (!SendAll(Conn, Out)) return;
    if (Reply.Mode == THttpReply::TMode::hmNormal) {
      SendAll(Conn, Reply.Body);
      ::shutdown(Conn, SHUT_WR);
      return;
    }
    const std::string Chunk(65536, 'x');
    for (size_t Sent = 0; Sent < Reply.EndlessBytes; Sent += Chunk.size())
      if (!SendAll(Conn, Chunk)) return;
  }

  THandler FHandler;
  int FListen = -1;
  int FWake[2] = {-1, -1};
  int FPort = 0;
  std::thread FThread;
  std::atomic<bool> FStop{false};
  std::atomic<int> FRequests{0};
  std::atomic<size_t> FBytesSent{0};
  mutable std::mutex FMutex;
  std::string FLastHead;
  std::string FLastPath;
};

}  // namespace Tablora::TestSupport
