// A first answer over loopback and its reference: the same request and answer bytes over a plain TCP
// pair, and the answer decoded alone.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>
#include <vector>

#include "bench/server/BlockClient.h"
#include "connect/ZsdbPacket.h"
#include "tables/CSqlEngineClient.h"
#include "tables/CSqlEngineClientGroup.h"

namespace benchconnect {

constexpr int kChannel = 10;

// A connected pair of plain loopback TCP sockets; false (nothing open) when there is none.
inline bool LoopbackPair(int* client, int* server) {
    *client = *server = -1;
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(sin);
    if (bind(listener, reinterpret_cast<sockaddr*>(&sin), sizeof(sin)) == 0 && listen(listener, 1) == 0 &&
        getsockname(listener, reinterpret_cast<sockaddr*>(&sin), &len) == 0) {
        *client = socket(AF_INET, SOCK_STREAM, 0);
        if (connect(*client, reinterpret_cast<sockaddr*>(&sin), sizeof(sin)) == 0)
            *server = accept(listener, nullptr, nullptr);
    }
    close(listener);
    if (*server >= 0) return true;
    if (*client >= 0) close(*client);
    *client = -1;
    return false;
}

// A request of fixed size one way and an answer of fixed size back, over plain loopback TCP.
class RawExchange {
  public:
    RawExchange(size_t request, size_t answer) : request_(request, 'q'), answer_(answer) {
        if (!LoopbackPair(&client_, &server_)) return;
        answerer_ = std::thread([this] {
            std::vector<char> in(request_.size()), out(answer_.size(), 'a');
            while (Move(server_, in.data(), in.size(), false) &&
                   Move(server_, out.data(), out.size(), true)) {
            }
        });
    }
    ~RawExchange() {
        if (client_ >= 0) shutdown(client_, SHUT_RDWR);
        if (answerer_.joinable()) answerer_.join();
        if (server_ >= 0) close(server_);
        if (client_ >= 0) close(client_);
    }
    bool ready() const { return server_ >= 0; }
    bool roundTrip() {
        return Move(client_, request_.data(), request_.size(), true) &&
               Move(client_, answer_.data(), answer_.size(), false);
    }

  private:
    static bool Move(int fd, char* data, size_t n, bool out) {
        for (size_t off = 0; off < n;) {
            ssize_t k = out ? send(fd, data + off, n - off, MSG_NOSIGNAL) : recv(fd, data + off, n - off, 0);
            if (k <= 0) return false;
            off += static_cast<size_t>(k);
        }
        return true;
    }
    std::vector<char> request_, answer_;
    int client_ = -1, server_ = -1;
    std::thread answerer_;
};

// One first answer: commit, wait for the block, decode. The block is kept in `answer` when given.
inline bool FirstAnswer(benchserver::BlockClient& client, const char* statement, uint32_t rows, std::vector<uint8_t>* answer = nullptr,
                 int* requestBytes = nullptr) {
    tables::CSqlEngineClientGroup* group = tables::CreateSqlEngineClientGroup(10, 0);
    group->SetQuery(0, statement);
    int sent = 0;
    bool ok = client.CommitQuery(kChannel, group, &sent, nullptr, nullptr) == 0;
    if (requestBytes) *requestBytes = sent;
    while (ok) {
        std::vector<uint8_t> block = client.take();
        connection::ZSDB_DataHead head;
        if (!connection::ReadZsdbHead(block.data(), block.size(), &head)) ok = false;
        if (!ok || head.nChannel != kChannel) continue;
        ok = group->ReceiveData(block.data() + head.headSize, head.nDataLen) &&
             group->GetQuery(0)->GetRecordCount() == rows;
        if (answer) *answer = std::move(block);
        break;
    }
    client.CloseQuery(kChannel, group, &sent);
    tables::ReleaseSqlEngineClientGroup(group);
    return ok;
}

// The same answer decoded alone, by a group that committed the same statement without a network.
inline bool DecodeAlone(const std::vector<uint8_t>& block, const char* statement, uint32_t rows) {
    tables::CSqlEngineClientGroup* group = tables::CreateSqlEngineClientGroup(10, 0);
    group->SetQuery(0, statement);
    int32_t length = 0;
    group->Commit(&length);
    connection::ZSDB_DataHead head;
    bool ok = connection::ReadZsdbHead(block.data(), block.size(), &head) &&
              group->ReceiveData(block.data() + head.headSize, head.nDataLen) &&
              group->GetQuery(0)->GetRecordCount() == rows;
    tables::ReleaseSqlEngineClientGroup(group);
    return ok;
}

}  // namespace benchconnect
