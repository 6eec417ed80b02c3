#include "qllq.h"
#include "ui_qllq.h"

#include "logcategories.h"
#include "loginsetting.h"
#include "q_http.h"
#include "resourceloading.h"

#include <QMovie>
#include <QTimer>
#include <QtConcurrent>

namespace {
constexpr int kPollIntervalMs = 3000;
constexpr int kPollSeconds = kPollIntervalMs / 1000;
constexpr int kExpirySeconds = 180;
}

Qllq::Qllq()
    : QDialog(nullptr)
    , ui(std::make_unique<Ui::QllqClass>())
{
    loadDrawResources();
    m_elapsed = 0;
    ui->setupUi(this);
    setWindowModality(Qt::ApplicationModal);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    ui->sxewm->hide();

    // Owned by the dialog, so no timer outlives it.
    m_pollTimer = new QTimer(this);
    connect(m_pollTimer, &QTimer::timeout, this, &Qllq::pollLogin);
    // Queued: the fetch emits from a pool thread.
    connect(this, &Qllq::send_init, this, &Qllq::m_code);

    m_loadingMovie = new QMovie(QStringLiteral(":/draw/icon/q.gif"), QByteArray(), this);
    m_loadingMovie->setScaledSize(QSize(41, 41));
    ui->erweima->setAlignment(Qt::AlignCenter);
    ui->erweima->setAutoFillBackground(false);
    ui->erweima->setMovie(m_loadingMovie);
    m_loadingMovie->start();

    m_fetch = QtConcurrent::run(this, &Qllq::fetchQrCode);
}

Qllq::~Qllq()
{
    m_pollTimer->stop();
    // The pool task uses this object until it ends: wait for a running wxCode.
    if (!m_fetch.isFinished()) {
        m_fetch.cancel();
        m_fetch.waitForFinished();
    }
}

void Qllq::fetchQrCode()
{
    m_codeData = q_http::instance().wxCode();
    emit send_init();
}

void Qllq::m_code()
{
    paintQrCode(m_codeData.value(QStringLiteral("qr_code_url")).toString(), ui->erweima);
    m_loadingMovie->stop();
    // A dialog closed while the code was on its way asks nothing more.
    if (!m_closed)
        m_pollTimer->start(kPollIntervalMs);
}

void Qllq::pollLogin()
{
    const QJsonObject data = q_http::instance().loginCheck(m_codeData.value(QStringLiteral("scene_value")).toString());
    if (!data.isEmpty()) {
        m_pollTimer->stop();
        // A failed write has removed any earlier file and says so on the debug stream;
        // the login itself holds.
        Online::saveLoginSetting(data);
        accept();
    }
    m_elapsed += kPollSeconds;
    if (m_elapsed >= kExpirySeconds) {
        m_pollTimer->stop();
        ui->sxewm->show();
        m_elapsed = 0;
    }
}

void Qllq::but_shuaxin()
{
    m_pollTimer->start(kPollIntervalMs);
    ui->sxewm->hide();
}

void Qllq::done(int result)
{
    m_closed = true;
    m_pollTimer->stop();
    m_loadingMovie->stop();
    QDialog::done(result);
}
