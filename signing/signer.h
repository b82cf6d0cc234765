#pragma once
// TSigner runs one signing back end for one signing request on a thread of its own, hands each
// non-blank piece of its merged output to the GUI thread, and reports the run once, as a success
// or a failure, after the back end has ended. It frees itself when done.

#include "globalvars.h"
#include "outputpath.h"

#include <QStringList>
#include <QThread>
#include <atomic>
#include <functional>
#include <mutex>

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
    // Run on the GUI thread right before FOnError when the token or key-store back end says the
    // password or PIN it was given is wrong.
    std::function<void()> FOnPasswordRefused;

    // Ends the back end and whatever it started, from any thread; no event is delivered after it
    // (nor one already waiting for the GUI thread). The part file it leaves is removed.
    void Cancel();

protected:
    void run() override; // the Execute of the worker

private:
    void RunFirmaGob();
    void RunTokenPfx();
    void RunBackend(const QStringList& parameters, bool withTokenPath);
    void ReadOutput();
    void Finish(qint64 pid);
    void KillLocked();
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
    QString FOutputFile;           // where the back end writes, from the argument lines
    TFileStamp FOutputBefore;      // what was there before the run
    bool FPasswordRefused = false; // the back end's exit status says so
    bool FSuccessBlock = false;    // the back end printed "{estado=OK}"
    QByteArray FBlockTail;         // the end of the last chunk, for a block split between reads
    std::mutex FCancelLock;        // guards FBackendPid against a cancel from another thread
    qint64 FBackendPid = 0;        // the running back end, its process group's leader
    std::atomic<bool> FCancelled{false};
};
