#include "tracemask.h"

#include <QRegularExpression>
#include <QString>

namespace {
// One compiled copy per thread: requests run on several threads at once.
const QString kMask = QStringLiteral("***");

// "Authorization: Bearer x", "Token:x", "token: x" (any *token header) up to the line end.
const QRegularExpression &headerLine()
{
    static thread_local const QRegularExpression re(QStringLiteral(R"re((^|[\r\n])((?:authorization|[\w-]*token)[ \t]*:)[^\r\n]*)re"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

// "token": "x" or "xfToken":"x" in JSON, with escaped quotes inside the value.
const QRegularExpression &jsonField()
{
    static thread_local const QRegularExpression re(QStringLiteral(R"re(("[\w-]*token"\s*:\s*)"(?:[^"\\]|\\.)*")re"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

// &token=x or token=x at the start of a form body.
const QRegularExpression &formField()
{
    static thread_local const QRegularExpression re(QStringLiteral(R"re((^|[&?\s])([\w-]*token=)[^&\s]*)re"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}
} // namespace

std::string maskSecrets(const std::string &text)
{
    QString masked = QString::fromUtf8(text.data(), static_cast<int>(text.size()));
    masked.replace(headerLine(), QStringLiteral("\\1\\2 ") + kMask);
    masked.replace(jsonField(), QStringLiteral("\\1\"") + kMask + QStringLiteral("\""));
    masked.replace(formField(), QStringLiteral("\\1\\2") + kMask);
    return masked.toStdString();
}
