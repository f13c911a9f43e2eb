#pragma once
// Scoped use of a client: the constructor connects, leaving the scope closes, also when an error
// leaves it. Errors pass through unchanged; a failed connect leaves nothing to close.
//
//     VelquorTextClient client(host, port, timeout_s);
//     ScopedConnection connection(client);
//     const std::string reply = connection->send_command("STATUS");

namespace velquor {

template <class Client>
class ScopedConnection {
  public:
    explicit ScopedConnection(Client& client) : client_(client) { client_.connect(); }
    ~ScopedConnection() { client_.close(); }
    ScopedConnection(const ScopedConnection&) = delete;
    ScopedConnection& operator=(const ScopedConnection&) = delete;

    Client& operator*() const { return client_; }
    Client* operator->() const { return &client_; }

  private:
    Client& client_;
};

}  // namespace velquor
