// Slow work off the GUI thread while the windows keep painting, and what becomes of the user's
// input meanwhile.
#include "errors.h"
#include "paintwait.h"
#include "paintwork.h"
#include "windowsystemqueue.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>
#include <atomic>

namespace
{

// A window with something for each kind of input to change.
class InputWindow : public QWidget
{
public:
    InputWindow()
    {
        auto* layout = new QVBoxLayout(this);
        button = new QPushButton(QStringLiteral("Firmar"), this);
        field = new QLineEdit(this);
        bar = new QScrollBar(Qt::Vertical, this);
        bar->setRange(0, 1000);
        bar->setMinimumHeight(120);
        layout->addWidget(button);
        layout->addWidget(field);
        layout->addWidget(bar);
        connect(button, &QPushButton::clicked, this, [this] { ++clicks; });
        resize(300, 250);
    }
    // What the input has done so far.
    QString done() const
    {
        return QStringLiteral("%1 clicks, \"%2\", at %3, %4")
            .arg(clicks)
            .arg(field->text())
            .arg(bar->value())
            .arg(isVisible() ? QStringLiteral("open") : QStringLiteral("closed"));
    }
    QPushButton* button;
    QLineEdit* field;
    QScrollBar* bar;
    int clicks = 0;
};

// Queues the input of one kind that a person could make on the window.
void QueueInput(InputWindow& w, const QString& kind)
{
    if (kind == QLatin1String("click")) {
        WindowSystemQueue::Click(w.button);
    } else if (kind == QLatin1String("keys")) {
        for (const char c : {'h', 'o', 'l', 'a'})
            WindowSystemQueue::Key(&w, Qt::Key_A + (c - 'a'), QString(QLatin1Char(c)));
    } else if (kind == QLatin1String("wheel")) {
        WindowSystemQueue::Wheel(w.bar, 3);
    } else {
        WindowSystemQueue::Close(&w);
    }
}

} // namespace

class TestPaintWork : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The work runs on a thread of its own while the GUI thread's timers (and so its paints) are
    // delivered: work that waits for a timer of the GUI thread ends.
    void timersRunMeanwhile()
    {
        std::atomic<bool> ticked{false};
        QThread* workThread = nullptr;
        QTimer::singleShot(20, this, [&] { ticked = true; });
        RunPainting([&] {
            workThread = QThread::currentThread();
            for (int i = 0; i < 6000 && !ticked; ++i)
                QThread::msleep(10);
        });
        QVERIFY(ticked);
        QVERIFY(workThread != QThread::currentThread());
    }

    // What the work raises is raised to the caller, not lost on its thread (which would end the
    // program).
    void exceptionReachesCaller()
    {
        try {
            RunPainting([] { throw PlumarkError(QStringLiteral("no se pudo leer")); });
            QFAIL("no exception");
        } catch (const PlumarkError& e) {
            QCOMPARE(e.message(), QStringLiteral("no se pudo leer"));
        }
    }

    // Input that comes while the windows paint is dropped, not held until the wait is over: it
    // would act then on what the window shows by then. So is input that came while nothing was
    // delivered at all (a tool waited for plainly). A close is carried out after the wait. Input
    // that comes afterwards acts as ever.
    void inputDuringAWait_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("painting"); // queued during a painting wait, else during a plain one
        QTest::addColumn<QString>("after");  // once the wait is over
        const QString untouched = QStringLiteral("0 clicks, \"\", at 0, open");
        for (const bool painting : {true, false}) {
            const char* how = painting ? "while painting" : "while waiting plainly";
            QTest::newRow(qPrintable(QStringLiteral("click, %1").arg(QLatin1String(how))))
                << "click" << painting << untouched;
            QTest::newRow(qPrintable(QStringLiteral("keys, %1").arg(QLatin1String(how))))
                << "keys" << painting << untouched;
            QTest::newRow(qPrintable(QStringLiteral("wheel, %1").arg(QLatin1String(how))))
                << "wheel" << painting << untouched;
            QTest::newRow(qPrintable(QStringLiteral("close, %1").arg(QLatin1String(how))))
                << "close" << painting << "0 clicks, \"\", at 0, closed";
        }
    }

    void inputDuringAWait()
    {
        QFETCH(QString, kind);
        QFETCH(bool, painting);
        QFETCH(QString, after);
        InputWindow w;
        w.show();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.field->setFocus();
        QCOMPARE(w.done(), QStringLiteral("0 clicks, \"\", at 0, open"));

        bool queued = false;
        if (painting) {
            QTimer::singleShot(0, this, [&] {
                QueueInput(w, kind);
                queued = true;
            });
            QVERIFY(WaitPainting([&] { return queued; }, 60000));
        } else {
            const TInputDrop drop;
            QueueInput(w, kind);
        }
        // Whatever was held back would come now.
        QCoreApplication::processEvents();
        QTRY_COMPARE(w.done(), after);

        // The wait is over: input acts again.
        if (w.isVisible()) {
            QueueInput(w, QStringLiteral("click"));
            QTRY_COMPARE(w.clicks, 1);
        }
    }

    // A box that opens while the windows paint (a signing run that ends meanwhile) runs its own
    // loop and takes its answer; input is dropped again once it has closed.
    void boxOpenedMeanwhileTakesItsAnswer()
    {
        InputWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QPointer<QMessageBox> box;
        int answer = -1;
        bool answered = false;
        QTimer::singleShot(0, this, [&] {
            QMessageBox question(QMessageBox::Question, QStringLiteral("DIZOVERE"), QStringLiteral("¿Sí?"),
                                 QMessageBox::Yes | QMessageBox::No, &w);
            box = &question;
            QTimer::singleShot(0, &question, [&question] {
                WindowSystemQueue::Click(question.button(QMessageBox::Yes));
            });
            // Should its answer never come, the test fails rather than waits for ever.
            QTimer::singleShot(60000, &question, [&question] { question.done(QMessageBox::No); });
            answer = question.exec();
            answered = true;
            WindowSystemQueue::Click(w.button);
        });
        QVERIFY(WaitPainting([&] { return answered; }, 60000));
        QCOMPARE(answer, int(QMessageBox::Yes));
        QCoreApplication::processEvents();
        QCOMPARE(w.clicks, 0);
    }
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    TestPaintWork test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_paintwork.moc"
