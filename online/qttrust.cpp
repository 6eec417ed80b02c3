#include "qttrust.h"

#include "extratrust.h"
#include "logcategories.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>

namespace Online {

void trustExtraCaInQt()
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    const std::string caFile = extraCaFile();
    if (!caFile.empty()) {
        const QList<QSslCertificate> extra =
            QSslCertificate::fromPath(QFile::decodeName(caFile.c_str()), QSsl::Pem, QSslCertificate::PatternSyntax::FixedString);
        if (extra.isEmpty())
            qCDebug(lcOnline) << "no certificate in the extra CA file" << QFile::decodeName(caFile.c_str());
        // Setting a list ends Qt's loading of the system's roots on demand, so they go in too.
        configuration.setCaCertificates(QSslConfiguration::systemCaCertificates() + extra);
    }
    QSslConfiguration::setDefaultConfiguration(configuration);
}

} // namespace Online
