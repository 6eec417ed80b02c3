#pragma once
#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

typedef struct ssl_ctx_st SSL_CTX;

// A TLS server on 127.0.0.1 that keeps each request exactly as its bytes arrived (header
// order, spelling, body) and answers 200 with a short text. For checking what a client
// puts on the wire, which a parsing server cannot show.
class RawTlsServer
{
public:
    ~RawTlsServer();
    bool start(const QString &cert, const QString &key);
    void stop();
    int port() const { return m_port; }
    QList<QByteArray> requests() const;
    // The raw bytes answered to a request (default: 200 with "seen"); set before start.
    // An answer may lie about its length: the connection closes after it.
    void setAnswer(std::function<QByteArray(const QByteArray &request)> answer) { m_answer = std::move(answer); }
    // After the answer the connection stays open this long (or until stop), so an answer
    // that announces more than it holds stalls mid-body; set before start.
    void setHoldOpen(int ms) { m_holdOpenMs = ms; }
    // Answers written so far.
    int answered() const { return m_answered; }

private:
    void serve();
    void handle(int client);

    SSL_CTX *m_context = nullptr;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    mutable std::mutex m_mutex;
    QList<QByteArray> m_requests;
    std::function<QByteArray(const QByteArray &)> m_answer;
    int m_holdOpenMs = 0;
    std::atomic<int> m_answered{0};
};
