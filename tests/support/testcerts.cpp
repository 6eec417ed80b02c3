/*
 * Makes throwaway certificates by running the openssl command line in a temporary folder.
 * generate() makes two CAs first and then three server certificates, because signing a server
 * certificate reads the key and certificate files that its CA left in that folder. The openssl
 * calls go through run(), which keeps the command and its error output when one fails, and the
 * chain stops at the first step that returns false. The path getters only compose names, so they
 * point at real files only once generate() has returned true.
 */
#include "testcerts.h"

#include <QFile>
#include <QProcess>

bool TestCerts::run(const QStringList &arguments)
{
    QProcess openssl;
    openssl.setWorkingDirectory(m_dir.path());
    openssl.start(QStringLiteral("openssl"), arguments);
    // waitForFinished() also returns false when openssl could not be started, so a machine without
    // it ends here too.
    if (!openssl.waitForFinished(60000) || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0) {
        m_error = QStringLiteral("openssl %1: %2").arg(arguments.join(' '),
                                                       QString::fromLocal8Bit(openssl.readAllStandardError()));
        return false;
    }
    return true;
}

QString TestCerts::path(const QString &name) const
{
    return m_dir.filePath(name);
}

bool TestCerts::makeCa(const QString &name)
{
    return run({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                "-keyout", name + ".key", "-out", name + ".pem", "-days", "2", "-subj", "/CN=" + name,
                "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"});
}

bool TestCerts::makeServer(const QString &name, const QString &ca, const QString &altNames)
{
    // The signing command takes the host names and the server usage from this file, not from the
    // request.
    QFile extensions(path(name + ".ext"));
    if (!extensions.open(QIODevice::WriteOnly))
        return false;
    extensions.write(("subjectAltName=" + altNames
                      + "\nbasicConstraints=CA:FALSE\nkeyUsage=digitalSignature\nextendedKeyUsage=serverAuth\n")
                         .toUtf8());
    // Closed before openssl runs, so that the buffered text is on disk when it reads the file.
    extensions.close();
    return run({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                name + ".key", "-out", name + ".csr", "-subj", "/CN=" + name})
        && run({"x509", "-req", "-in", name + ".csr", "-CA", ca + ".pem", "-CAkey", ca + ".key", "-CAcreateserial",
                "-out", name + ".pem", "-days", "2", "-extfile", name + ".ext"});
}

bool TestCerts::generate()
{
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    return makeCa("trusted-ca") && makeCa("other-ca")
        && makeServer("server", "trusted-ca", "IP:127.0.0.1,DNS:localhost")
        && makeServer("other-ca-server", "other-ca", "IP:127.0.0.1,DNS:localhost")
        && makeServer("wrong-host-server", "trusted-ca", "DNS:other.invalid");
}

QString TestCerts::caFile() const
{
    return path("trusted-ca.pem");
}

TestCerts::Pair TestCerts::server() const
{
    return {path("server.pem"), path("server.key")};
}

TestCerts::Pair TestCerts::otherCaServer() const
{
    return {path("other-ca-server.pem"), path("other-ca-server.key")};
}

TestCerts::Pair TestCerts::wrongHostServer() const
{
    return {path("wrong-host-server.pem"), path("wrong-host-server.key")};
}
