#include "listeners.h"

#include "ownsockets.h"
#include "servicecontext.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace {

const char kLoopback[] = "127.0.0.1";

// Enough that many idle or slow connections leave workers for everyone else.
constexpr size_t kServiceWorkers = 256;
constexpr size_t kSideWorkers = 16;
constexpr time_t kTimeoutSeconds = 5;
constexpr int kBacklog = 512;

void configure(httplib::Server &server, size_t workers)
{
    // Without SO_REUSEPORT: a second process can never share a port with this one.
    // SO_REUSEADDR only lets a restart bind while old connections linger; on Linux it
    // never admits a second listener.
    server.set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        // Answers go out at once: a header and a body written apart would otherwise wait
        // for the client's delayed acknowledgement (about 40 ms a request).
        setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    });
    server.new_task_queue = [workers] { return new httplib::ThreadPool(workers); };
    // An answer's head and body go out in separate writes; without this each answer
    // waits for the client's delayed acknowledgement.
    server.set_tcp_nodelay(true);
    server.set_read_timeout(kTimeoutSeconds, 0);
    server.set_write_timeout(kTimeoutSeconds, 0);
    server.set_keep_alive_timeout(kTimeoutSeconds);
    // Chunked bodies have no announced length: they are cut off at the same limit.
    server.set_payload_max_length(kMaxRequestBody);
}

// httplib listens with a backlog of 5, which drops connections arriving in a burst (each
// dropped one waits a second to try again). Listening again on the same socket only
// raises the backlog; httplib does not hand out the socket, so it is found by its port.
void widenBacklog(int port)
{
    findOwnSocket([port](int fd) {
        int listening = 0;
        socklen_t size = sizeof listening;
        if (getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) != 0 || !listening || localPort(fd) != port)
            return false;
        listen(fd, kBacklog);
        return true;
    });
}

int bindOne(httplib::Server &server, int port, const char *what)
{
    errno = 0;
    const int bound = port == 0 ? server.bind_to_any_port(kLoopback) : (server.bind_to_port(kLoopback, port) ? port : -1);
    if (bound > 0) {
        widenBacklog(bound);
        return bound;
    }
    if (port != 0 && errno == EADDRINUSE)
        fprintf(stderr, "varotesk-services: port %d is in use\n", port);
    else if (port != 0)
        fprintf(stderr, "varotesk-services: cannot listen on port %d (%s): %s\n", port, what, strerror(errno));
    else
        fprintf(stderr, "varotesk-services: cannot listen on a free port (%s): %s\n", what, strerror(errno));
    return -1;
}

std::unique_ptr<httplib::SSLServer> loadServer(const QString &cert, const QString &key)
{
    auto server = std::make_unique<httplib::SSLServer>(QFile::encodeName(cert).constData(),
                                                       QFile::encodeName(key).constData());
    if (!server->is_valid()) {
        fprintf(stderr, "varotesk-services: cannot load the certificate %s or its key\n", qPrintable(cert));
        return nullptr;
    }
    return server;
}

} // namespace

bool Listeners::create(const QString &cert, const QString &key, const QString &wrongCert, const QString &wrongKey)
{
    https = loadServer(cert, key);
    if (!https)
        return false;
    configure(*https, kServiceWorkers);
    control = std::make_unique<httplib::Server>();
    configure(*control, kSideWorkers);
    plain = std::make_unique<httplib::Server>();
    configure(*plain, kSideWorkers);
    if (!wrongCert.isEmpty()) {
        wrongCertificate = loadServer(wrongCert, wrongKey);
        if (!wrongCertificate)
            return false;
        configure(*wrongCertificate, kSideWorkers);
    }
    return true;
}

bool Listeners::bind(int wantedHttpsPort, int wantedControlPort)
{
    httpsPort = bindOne(*https, wantedHttpsPort, "https");
    controlPort = bindOne(*control, wantedControlPort, "control");
    if (httpsPort <= 0 || controlPort <= 0)
        return false;
    plainPort = bindOne(*plain, 0, "plain http");
    if (plainPort <= 0)
        return false;
    if (wrongCertificate) {
        wrongCertificatePort = bindOne(*wrongCertificate, 0, "wrong certificate");
        if (wrongCertificatePort <= 0)
            return false;
    }
    return true;
}

void Listeners::run()
{
    std::vector<std::thread> side;
    for (httplib::Server *server : all()) {
        if (server != https.get())
            side.emplace_back([server] { server->listen_after_bind(); });
    }
    https->listen_after_bind();
    for (httplib::Server *server : all())
        server->stop();
    for (std::thread &thread : side)
        thread.join();
}

std::vector<httplib::Server *> Listeners::all() const
{
    std::vector<httplib::Server *> servers{https.get(), control.get(), plain.get()};
    if (wrongCertificate)
        servers.push_back(wrongCertificate.get());
    return servers;
}

QString Listeners::httpsBase() const
{
    return QStringLiteral("https://127.0.0.1:%1").arg(httpsPort);
}

UpdateScenario::Bases Listeners::bases() const
{
    UpdateScenario::Bases result;
    result.https = httpsBase();
    result.plainHttp = QStringLiteral("http://127.0.0.1:%1").arg(plainPort);
    if (wrongCertificate)
        result.wrongCertificate = QStringLiteral("https://127.0.0.1:%1").arg(wrongCertificatePort);
    return result;
}
