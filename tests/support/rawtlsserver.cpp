/*
 * Accepts TLS connections one at a time on a background thread, reads one HTTP request from each,
 * stores its bytes and writes an answer. start() readies the context and the listening socket
 * before it launches the thread, and stop() joins the thread before it releases either, so the
 * thread never sees them half-made or freed. The request list is shared with callers under a
 * mutex; the stop flag and the answer counter are atomic.
 */
#include "rawtlsserver.h"

#include <QFile>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

RawTlsServer::~RawTlsServer()
{
    stop();
}

bool RawTlsServer::start(const QString &cert, const QString &key)
{
    // A client that hangs up before the whole answer is written must not end the test.
    signal(SIGPIPE, SIG_IGN);
    m_context = SSL_CTX_new(TLS_server_method());
    if (!m_context || SSL_CTX_use_certificate_chain_file(m_context, QFile::encodeName(cert).constData()) != 1
        || SSL_CTX_use_PrivateKey_file(m_context, QFile::encodeName(key).constData(), SSL_FILETYPE_PEM) != 1)
        return false;
    m_listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    // The port in address is still 0, so the kernel picks a free one, and getsockname reads back
    // which.
    if (m_listener < 0 || bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0
        || listen(m_listener, 8) != 0
        || getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return false;
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { serve(); });
    return true;
}

void RawTlsServer::stop()
{
    // Raised before the join, or the loop in serve() would never end. The resets below make a
    // second call harmless, such as the destructor's after an explicit stop().
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_listener >= 0)
        close(m_listener);
    m_listener = -1;
    if (m_context)
        SSL_CTX_free(m_context);
    m_context = nullptr;
}

QList<QByteArray> RawTlsServer::requests() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

void RawTlsServer::serve()
{
    while (!m_stop) {
        pollfd waiting{m_listener, POLLIN, 0};
        // Waiting in 100 ms turns instead of blocking in accept lets the loop notice m_stop when
        // no client comes.
        if (poll(&waiting, 1, 100) <= 0)
            continue;
        const int client = accept(m_listener, nullptr, nullptr);
        if (client >= 0) {
            handle(client);
            close(client);
        }
    }
}

void RawTlsServer::handle(int client)
{
    // A client that goes silent fails the read after five seconds; what had arrived by then is
    // still recorded and answered.
    timeval timeout{5, 0};
    setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    SSL *ssl = SSL_new(m_context);
    SSL_set_fd(ssl, client);
    if (SSL_accept(ssl) == 1) {
        QByteArray request;
        char buffer[16384];
        int headEnd = -1;
        qint64 wanted = -1;
        while (wanted < 0 || request.size() < wanted) {
            const int got = SSL_read(ssl, buffer, sizeof(buffer));
            if (got <= 0)
                break;
            request.append(buffer, got);
            // Searches all bytes so far, so a blank line split between two reads is found.
            if (headEnd < 0 && (headEnd = request.indexOf("\r\n\r\n")) >= 0) {
                qint64 bodyLength = 0;
                for (const QByteArray &line : request.left(headEnd).split('\n')) {
                    if (line.toLower().startsWith("content-length:"))
                        bodyLength = line.mid(15).trimmed().toLongLong();
                }
                // A head of 120 bytes with Content-Length 30 gives 120 + 4 + 30 = 154; without the
                // header the request ends at the blank line.
                wanted = headEnd + 4 + bodyLength;
            }
        }
        {
            // Stored before the answer goes out, so a client that has its answer can already find
            // its request in requests().
            std::lock_guard<std::mutex> lock(m_mutex);
            m_requests.append(request);
        }
        const QByteArray answer = m_answer ? m_answer(request)
                                           : QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 4\r\nConnection: close\r\n\r\nseen");
        SSL_write(ssl, answer.constData(), answer.size());
        ++m_answered;
        // Sleeps in 20 ms slices so that stop() can cut the wait short.
        for (int held = 0; held < m_holdOpenMs && !m_stop; held += 20)
            poll(nullptr, 0, 20);
        SSL_shutdown(ssl);
    }
    SSL_free(ssl);
}
