#pragma once
#include <QDialog>
#include <QFuture>
#include <QJsonObject>
#include <QString>

#include <memory>

class QLabel;
class QMovie;
class QTimer;

namespace Ui {
class QllqClass;
}

// The QR login dialog: fetches a code from the user service on a pool thread, draws it,
// and asks every 3 s whether it was scanned. On success the login answer goes into the
// setting file and the dialog is accepted; after 180 s the code is covered by a refresh
// button. Run it with exec() and delete it afterwards.
class Qllq : public QDialog
{
    Q_OBJECT

public:
    Qllq();
    ~Qllq() override;

    // Draws text as a QR code filling the label edge to edge (no quiet zone) and shows
    // the label; a text that cannot be encoded (empty, too long) draws nothing.
    static void paintQrCode(QString text, QLabel *label);
    // Pool-thread body: asks for the code, then reports through send_init.
    void fetchQrCode();
    // One polling tick on the GUI thread.
    void pollLogin();

    void done(int result) override;

    QTimer *m_pollTimer = nullptr;
    QJsonObject m_codeData;     // written by the fetch before send_init, read after it
    QMovie *m_loadingMovie = nullptr;
    int m_elapsed = 0;          // seconds of polling since the last expiry
    QFuture<void> m_fetch;

signals:
    void send_init();

public slots:
    void but_shuaxin();
    void m_code();

private:
    std::unique_ptr<Ui::QllqClass> ui;
    bool m_closed = false;
};
