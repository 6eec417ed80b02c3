#pragma once
#include <QString>
#include <QTemporaryDir>

// Certificates made with openssl for one test run: a trusted CA with a server certificate
// for 127.0.0.1 and localhost, a server certificate from another CA, and one from the
// trusted CA that names another host.
class TestCerts
{
public:
    struct Pair
    {
        QString cert;
        QString key;
    };

    // Makes everything; false (with error()) when openssl fails.
    bool generate();
    QString error() const { return m_error; }

    QString caFile() const;
    Pair server() const;        // trusted, names 127.0.0.1 and localhost
    Pair otherCaServer() const; // names 127.0.0.1, signed by a CA nobody trusts
    Pair wrongHostServer() const; // trusted CA, names only other.invalid
    QString folder() const { return m_dir.path(); }

private:
    bool run(const QStringList &arguments);
    bool makeCa(const QString &name);
    bool makeServer(const QString &name, const QString &ca, const QString &altNames);
    QString path(const QString &name) const;

    QTemporaryDir m_dir;
    QString m_error;
};
