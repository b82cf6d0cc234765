#pragma once
// TSigner runs one signing back end for one signing request on a thread of its own, hands each
// non-blank piece of its merged output to the GUI thread, and reports the run once, as a success
// or a failure, after the back end has ended. It frees itself when done.

#include "globalvars.h"

#include <QStringList>
#include <QThread>
#include <functional>

class QProcess;

// One output chunk.
using TLoggerEvent = std::function<void(const QString& chunk)>;
// The message and the back end's output text.
using TSignResultEvent = std::function<void(const QString& message, const QString& output)>;

class TSigner : public QThread
{
    Q_OBJECT
public:
    // Copies Args: the caller may change its list afterwards. With CreateSuspended false the run
    // starts at once; otherwise the owner assigns the events, then calls start().
    TSigner(bool CreateSuspended, const QStringList& Args, TSignType SignType);
    ~TSigner() override;

    // Run on the GUI thread by a blocking hand-over; an unassigned event is skipped.
    TLoggerEvent FOnLogger;
    TSignResultEvent FOnError;
    TSignResultEvent FOnSuccess;

protected:
    void run() override; // the Execute of the worker

private:
    void RunFirmaGob();
    void RunTokenPfx();
    void RunBackend(const QStringList& parameters, bool withTokenPath);
    void ReadOutput();
    void HandleChunk(const char* data, qint64 size);
    QString OutputText() const;

    // Run on the GUI thread, the worker waiting.
    void DoLog();
    void DoError();
    void DoSuccess();
    void Synchronize(void (TSigner::*method)());

    QString FLastLine;
    QString FErrorMsg;
    QString FSuccessMsg;
    QStringList FOutput;          // the last chunks only: see HandleChunk
    qsizetype FOutputLength = 0;  // characters held in FOutput
    qsizetype FOutputDropped = 0; // characters of the earliest chunks let go
    QProcess* FProcess = nullptr; // lives on the worker thread, for the run only
    TSignType FSignType;
    QStringList FArgs;
};
