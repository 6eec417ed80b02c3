/*
 * Decides whether an HTTP request carries a valid HMAC-SHA256 signature by building the signed
 * text again and comparing the results. checkVisionSignature first takes the Authorization header
 * apart, then tests key id, scope, body hash, time and body form, and computes the signature last.
 * The first check that fails gives the reason returned, so the order of checks decides which
 * reason a caller sees. No state is kept between calls apart from the compiled patterns.
 */
#include "visionsignature.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QRegularExpression>
#include <QStringList>

#include <cctype>

namespace {
const char kRegion[] = "cn-beijing";
const char kService[] = "cv";
// 900 seconds in either direction; a difference of exactly 900 still passes.
constexpr qint64 kMaxClockSkewSeconds = 15 * 60;

// Takes the key first, whereas Qt's hash takes the message first. The result is raw bytes, because
// the key derivation feeds it back in as the next key.
QByteArray hmac(const QByteArray &key, const QByteArray &message)
{
    return QMessageAuthenticationCode::hash(message, key, QCryptographicHash::Sha256);
}

// toHex writes lowercase digits, and the comparisons below are case-sensitive, so a caller sending
// uppercase hex is refused.
QString sha256Hex(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

QString headerValue(const httplib::Request &req, const char *name)
{
    return QString::fromStdString(req.get_header_value(name)).trimmed();
}
} // namespace

// Walks the bytes with one flag: "=" switches from name to value and "&" switches back. "a=1&b=2"
// ends inside a value and passes; "a=1&" and "a" end inside a name and fail, and "a=b=c" fails at
// its second "=".
bool isStrictlyFormEncoded(const std::string &body)
{
    bool inValue = false;
    for (size_t i = 0; i < body.size(); ++i) {
        const char c = body[i];
        // The cast is needed because a byte above 127 can be a negative char, which isalnum must
        // not be given.
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_' || c == '~')
            continue;
        // Both hex digits must lie inside the body, so "%4" at the end falls through to the
        // refusal.
        if (c == '%' && i + 2 < body.size() && std::isxdigit(static_cast<unsigned char>(body[i + 1]))
            && std::isxdigit(static_cast<unsigned char>(body[i + 2]))) {
            i += 2;
            continue;
        }
        if (c == '=' && !inValue) {
            inValue = true;
            continue;
        }
        if (c == '&' && inValue) {
            inValue = false;
            continue;
        }
        return false;
    }
    return inValue || body.empty();
}

QString checkVisionSignature(const httplib::Request &req, const QString &accessKeyId, const QString &secret,
                             const QDateTime &now)
{
    // The access key id is Base64 text and may hold "/" itself: the scope is read from the right.
    static thread_local const QRegularExpression authorization(QStringLiteral(
        R"re(^HMAC-SHA256 Credential=(.+)/(\d{8})/([^/]+)/([^/]+)/request, SignedHeaders=([^,]+), Signature=([0-9a-f]{64})$)re"));
    // Captures 1 to 6 are key id, day, region, service, signed headers and signature. The greedy
    // first group turns "ab/cd/20240102/cn-beijing/cv/request" into the id "ab/cd".
    const QRegularExpressionMatch match = authorization.match(headerValue(req, "Authorization"));
    if (!match.hasMatch())
        return QStringLiteral("malformed Authorization");
    if (match.captured(1) != accessKeyId)
        return QStringLiteral("unknown access key");
    const QString date = match.captured(2);
    if (match.captured(3) != QLatin1String(kRegion) || match.captured(4) != QLatin1String(kService))
        return QStringLiteral("wrong credential scope");
    // The canonical text below holds exactly these three headers in this order, so no other list
    // could be verified.
    if (match.captured(5) != QLatin1String("host;x-content-sha256;x-date"))
        return QStringLiteral("wrong signed headers");

    const QString bodyHash = sha256Hex(QByteArray::fromStdString(req.body));
    if (headerValue(req, "X-Content-Sha256") != bodyHash)
        return QStringLiteral("body hash mismatch");
    const QString xDate = headerValue(req, "X-Date");
    static thread_local const QRegularExpression xDateForm(QStringLiteral(R"(^\d{8}T\d{6}Z$)"));
    QDateTime signedAt = QDateTime::fromString(xDate, QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    // The quoted 'Z' is plain text to the parser, which therefore reads local time. This relabels
    // the same clock reading as UTC; without it a machine at UTC+8 would be 28800 seconds off and
    // refuse good requests.
    signedAt.setTimeSpec(Qt::UTC);
    if (!xDateForm.match(xDate).hasMatch() || !signedAt.isValid())
        return QStringLiteral("malformed X-Date");
    if (qAbs(signedAt.secsTo(now)) > kMaxClockSkewSeconds)
        return QStringLiteral("X-Date too far from now");
    if (xDate.left(8) != date)
        return QStringLiteral("date mismatch");
    if (!isStrictlyFormEncoded(req.body))
        return QStringLiteral("body not form-encoded");

    const std::string &target = req.target;
    const size_t question = target.find('?');
    // The query is used as sent, neither sorted nor encoded again, so the signer must have signed
    // it in that same form.
    const QString query = question == std::string::npos ? QString() : QString::fromStdString(target.substr(question + 1));
    // The empty entry after x-date yields the blank line that closes the header block.
    const QString canonical = QStringList{QStringLiteral("POST"), QString::fromStdString(req.path), query,
                                          QStringLiteral("host:") + headerValue(req, "Host"),
                                          QStringLiteral("x-content-sha256:") + bodyHash,
                                          QStringLiteral("x-date:") + xDate, QString(),
                                          QStringLiteral("host;x-content-sha256;x-date"), bodyHash}
                                  .join(QLatin1Char('\n'));
    const QString scope = date + QLatin1Char('/') + kRegion + QLatin1Char('/') + kService + QStringLiteral("/request");
    const QString toSign = QStringList{QStringLiteral("HMAC-SHA256"), xDate, scope, sha256Hex(canonical.toUtf8())}
                               .join(QLatin1Char('\n'));
    // Each result is the key of the next step: secret, day, region, service, "request". Another
    // order gives another signature.
    QByteArray key = hmac(secret.toUtf8(), date.toUtf8());
    key = hmac(key, kRegion);
    key = hmac(key, kService);
    key = hmac(key, "request");
    const QString expected = QString::fromLatin1(hmac(key, toSign.toUtf8()).toHex());
    return expected == match.captured(6) ? QString() : QStringLiteral("signature mismatch");
}
