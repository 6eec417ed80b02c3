#pragma once
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QProcess>
#include <QSet>
#include <QString>
#include <QStringList>

class UpdateScene;

// One run of the built updater aimed at the scene's stand-in (tolbrin-on-port), its output
// collected: the debug lines and a line per step of the update's file work.
class UpdaterRun
{
public:
    struct Options
    {
        QString mode = QStringLiteral("noshow");
        QString programFolder; // the program's own folder when empty
        int killAtStep = 0;    // 1 for the first step; 0 for none
        QString failStep;      // the first step beginning with this fails
        bool pauses = true;
    };

    UpdaterRun(const UpdateScene &scene, const QString &program, const Options &options);
    UpdaterRun(const UpdateScene &scene, const QString &program, const QString &mode = QStringLiteral("noshow"));
    ~UpdaterRun();

    // Waits until the output holds text at least count times.
    bool waitFor(const QByteArray &text, int count, int timeoutMs = 60000);
    // Waits for the end; true when the program ended by itself with 0.
    bool finish(int timeoutMs = 60000);
    // Waits for the end; true when it was the kill at the asked step that ended it.
    bool killedAtStep(int timeoutMs = 60000);
    void waitForEnd(int timeoutMs);
    void kill();
    QByteArray output() const { return m_output; }
    // The steps the run came to, in order.
    QStringList steps() const;

private:
    void collect() { m_output += m_process.readAll(); }

    QProcess m_process;
    QByteArray m_output;
};

// Where in an update a kill lands, judged by the step it comes before.
enum class Landing { BeforeMoves, BetweenMoves, AfterMoves, RegistryWrite, AfterRecord, Undo };
QString landingName(Landing landing);
inline uint qHash(Landing landing, uint seed = 0)
{
    return ::qHash(int(landing), seed);
}

// One exact place to stop an update: before step killAt of a run whose failStep fails.
struct KillPoint
{
    int killAt = 0;
    QString failStep;
    QString step;
    Landing landing = Landing::BeforeMoves;
};

// The step that, failing, makes the update undo every move: the sync of the program folder
// after the moves.
extern const QString kUndoingFault;

// Every step of a whole update (the steps of a run that ended at "update finished"), and
// every step of the undo that follows a failure of kUndoingFault (the steps of such a run).
QList<KillPoint> killPoints(const QStringList &wholeRun, const QStringList &undoingRun);
// The landings of those points; every kind must be among them.
QSet<Landing> landingsOf(const QList<KillPoint> &points);
