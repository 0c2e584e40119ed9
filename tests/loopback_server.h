// A small HTTP server on 127.0.0.1 for the tests of the update check: started and stopped by
// the test, on a free port, with every connection bounded in time. It serves the pages it is
// given and can misbehave on purpose: no answer at all, a reset, a trickle, an endless body.
#pragma once

#include <winsock2.h>
#include <ws2tcpip.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

class LoopbackServer {
 public:
  enum class Behaviour {
    Serve,      // status line, Content-Length and the body
    Trickle,    // the body one byte at a time, a pause between bytes
    Reset,      // the request is read, then the connection is reset
    Endless,    // a body without length that never ends
    BlackHole,  // the connection is accepted and never answered
    Redirect,   // 302 to the address given as the body
    Slow,       // served as Serve after a pause of the page's delay
  };
  struct Page {
    int status = 200;
    std::string body;
    Behaviour behaviour = Behaviour::Serve;
    std::chrono::milliseconds delay{0};  // Slow only
  };
  struct Request {
    std::string path;
    std::string userAgent;
  };

  LoopbackServer() {
    WSADATA data;
    ::WSAStartup(MAKEWORD(2, 2), &data);
    listener_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;  // a free port
    if (listener_ == INVALID_SOCKET || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 16) != 0)
      return;
    int size = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { AcceptLoop(); });
  }
  ~LoopbackServer() { Stop(); }
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  [[nodiscard]] unsigned short Port() const { return port_; }
  // "127.0.0.1:PORT", as the store's "server_name" names it.
  [[nodiscard]] std::wstring HostName() const { return L"127.0.0.1:" + std::to_wstring(port_); }

  // Every path not given answers as the page "*", else 404 with an empty body.
  void SetPage(const std::string& path, Page page) {
    std::lock_guard<std::mutex> hold(lock_);
    pages_[path] = std::move(page);
  }
  // Every connection, plain HTTP or not, and every HTTP request that was read.
  [[nodiscard]] int Connections() const { return connections_; }
  // Connections whose client has sent its first bytes (a request or a secure greeting) and so
  // waits for the answer.
  [[nodiscard]] int Greetings() const { return greetings_; }
  [[nodiscard]] std::vector<Request> Requests() const {
    std::lock_guard<std::mutex> hold(lock_);
    return requests_;
  }
  void ClearLog() {
    std::lock_guard<std::mutex> hold(lock_);
    requests_.clear();
    connections_ = 0;
    greetings_ = 0;
  }

  void Stop() {
    {
      std::lock_guard<std::mutex> hold(lock_);
      if (stopping_) return;
      stopping_ = true;
      for (SOCKET s : clients_) ::closesocket(s);
      clients_.clear();
    }
    wake_.notify_all();
    if (listener_ != INVALID_SOCKET) ::closesocket(listener_);
    if (acceptor_.joinable()) acceptor_.join();
    for (std::thread& t : handlers_)
      if (t.joinable()) t.join();
    ::WSACleanup();
  }

 private:
  static constexpr auto kLongest = std::chrono::seconds(60);  // no connection outlives this

  void AcceptLoop() {
    for (;;) {
      SOCKET client = ::accept(listener_, nullptr, nullptr);
      if (client == INVALID_SOCKET) return;  // the listener was closed
      std::lock_guard<std::mutex> hold(lock_);
      if (stopping_) {
        ::closesocket(client);
        return;
      }
      ++connections_;
      clients_.push_back(client);
      handlers_.emplace_back([this, client] { Handle(client); });
    }
  }

  // Waits for the stop or for the pause; true when the server is stopping.
  bool Pause(std::chrono::milliseconds pause) {
    std::unique_lock<std::mutex> hold(lock_);
    return wake_.wait_for(hold, pause, [this] { return stopping_.load(); });
  }

  void Release(SOCKET s, bool reset) {
    std::lock_guard<std::mutex> hold(lock_);
    for (auto it = clients_.begin(); it != clients_.end(); ++it) {
      if (*it != s) continue;
      clients_.erase(it);
      if (reset) {
        linger hard{1, 0};
        ::setsockopt(s, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&hard), sizeof hard);
      } else {
        ::shutdown(s, SD_SEND);
      }
      ::closesocket(s);
      return;
    }
  }

  bool SendAll(SOCKET s, const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
      int n = ::send(s, bytes.data() + sent, static_cast<int>(bytes.size() - sent), 0);
      if (n <= 0) return false;
      sent += static_cast<size_t>(n);
    }
    return true;
  }

  static std::string Header(const std::string& head, const std::string& name) {
    std::string lower = head;
    for (char& c : lower) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    size_t at = lower.find("\r\n" + name + ":");
    if (at == std::string::npos) return {};
    at += name.size() + 3;
    size_t end = head.find("\r\n", at);
    std::string value = head.substr(at, end - at);
    while (!value.empty() && value.front() == ' ') value.erase(0, 1);
    return value;
  }

  void Handle(SOCKET s) {
    DWORD wait = 5000;
    ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&wait), sizeof wait);
    std::string head;
    char buffer[2048];
    bool plain = true;
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
      int n = ::recv(s, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      if (head.empty()) ++greetings_;
      head.append(buffer, static_cast<size_t>(n));
      // Not HTTP (a secure handshake): answer nothing, as a plain server would after its bytes.
      if (!head.empty() && static_cast<unsigned char>(head[0]) == 0x16) {
        plain = false;
        break;
      }
    }
    Page page{404, "", Behaviour::Serve};
    Behaviour behaviour = Behaviour::Serve;
    if (plain && head.rfind("GET ", 0) == 0) {
      const size_t end = head.find(' ', 4);
      Request request{head.substr(4, end - 4), Header(head, "user-agent")};
      std::lock_guard<std::mutex> hold(lock_);
      requests_.push_back(request);
      auto it = pages_.find(request.path);
      if (it == pages_.end()) it = pages_.find("*");
      if (it != pages_.end()) page = it->second;
      behaviour = page.behaviour;
    } else {
      // A secure handshake (or anything else) gets the connection closed, unless every
      // connection is to go unanswered.
      std::lock_guard<std::mutex> hold(lock_);
      auto it = pages_.find("*");
      behaviour = it != pages_.end() && it->second.behaviour == Behaviour::BlackHole ? Behaviour::BlackHole
                                                                                    : Behaviour::Reset;
    }
    const std::string status = std::to_string(page.status) + (page.status / 100 == 2 ? " OK" : " Not Found");
    switch (behaviour) {
      case Behaviour::Serve:
        SendAll(s, "HTTP/1.1 " + status + "\r\nContent-Type: text/html\r\nContent-Length: " +
                       std::to_string(page.body.size()) + "\r\nConnection: close\r\n\r\n" + page.body);
        break;
      case Behaviour::Trickle:
        if (SendAll(s, "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(page.body.size()) +
                           "\r\nConnection: close\r\n\r\n")) {
          const auto until = std::chrono::steady_clock::now() + kLongest;
          for (char c : page.body)
            if (!SendAll(s, std::string(1, c)) || Pause(std::chrono::milliseconds(400)) ||
                std::chrono::steady_clock::now() > until)
              break;
        }
        break;
      case Behaviour::Reset:
        Release(s, true);
        return;
      case Behaviour::Endless:
        if (SendAll(s, "HTTP/1.1 " + status + "\r\nConnection: close\r\n\r\n")) {
          const std::string block(64 * 1024, 'x');
          const auto until = std::chrono::steady_clock::now() + kLongest;
          while (!stopping_ && std::chrono::steady_clock::now() < until && SendAll(s, block)) {
          }
        }
        break;
      case Behaviour::BlackHole:
        Pause(kLongest);
        break;
      case Behaviour::Redirect:
        // The page's own status when it is a redirect (301, 307...), else 302.
        SendAll(s, "HTTP/1.1 " + std::to_string(page.status >= 300 && page.status < 400 ? page.status : 302) +
                       " Moved\r\nLocation: " + page.body + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        break;
      case Behaviour::Slow:
        if (!Pause(page.delay))
          SendAll(s, "HTTP/1.1 " + status + "\r\nContent-Type: text/html\r\nContent-Length: " +
                         std::to_string(page.body.size()) + "\r\nConnection: close\r\n\r\n" + page.body);
        break;
    }
    Release(s, false);
  }

  SOCKET listener_ = INVALID_SOCKET;
  unsigned short port_ = 0;
  std::thread acceptor_;
  mutable std::mutex lock_;
  std::condition_variable wake_;
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
  std::atomic<int> greetings_{0};
  std::map<std::string, Page> pages_;
  std::vector<Request> requests_;
  std::vector<SOCKET> clients_;
  std::vector<std::thread> handlers_;
};

}  // namespace testing_support
