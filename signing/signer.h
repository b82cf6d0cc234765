#pragma once
// TSigner runs one signing back end for one signing request on a thread of its own, hands each
// non-blank piece of its merged output to the GUI thread, and reports the run once, as a success
// or a failure, after the back end has ended. It frees itself when done.
//
// (Contract for the implementation: see the issue on the signing worker.)

#include "globalvars.h"

#include <QStringList>
#include <QThread>
#include <functional>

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
};
