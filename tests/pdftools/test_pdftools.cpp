#include "errors.h"
#include "installfixture.h"
#include "pdftools.h"
#include "pdftoolslimit.h"
#include "pdfwriter.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QLocale>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTimer>
#include <QtTest>
#include <clocale>
#include <csignal>

namespace
{

const QStringList kThreePages{"612 792", "595.276 841.89", "200.5 300"};

// A folder name with blanks and accents, so that every path the tools see holds them.
const QString kFolder = QStringLiteral("Mis documentos ñandú");

// Runs f, which must raise; returns the message (or a note when nothing or something else came).
template <typename Error, typename F> QString ErrorOf(F f)
{
    try {
        f();
    } catch (const Error& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QStringLiteral("<other exception: %1>").arg(QString::fromUtf8(e.what()));
    }
    return QStringLiteral("<no exception>");
}

QStringList ReadArgv(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {QStringLiteral("<missing>")};
    QStringList items = QString::fromUtf8(f.readAll()).split(QChar(0));
    items.removeLast();
    return items.mid(2); // "/bin/sh" and the script
}

// A stand-in script that prints out to standard output after 3 MB on standard error and
// 200,000 lines on standard output: enough to stall a tool whose streams are not drained.
QString FloodThen(const QString& out)
{
    return QStringLiteral("/usr/bin/head -c 3000000 /dev/zero | /usr/bin/tr '\\0' 'e' >&2\n"
                          "/usr/bin/yes 'Keywords:  relleno' | /usr/bin/head -n 200000\n"
                          "printf '%1'\n")
        .arg(out);
}

// The page's document with an information dictionary whose entries are info (a dictionary's
// inside, as the file holds it): each string is printed by pdfinfo as it is, line breaks and all.
QByteArray WithInformation(const QByteArray& pdf, const QByteArray& info)
{
    // The trailer follows the cross-reference table: adding to it moves no object.
    QByteArray out = pdf;
    return out.replace("/Root 1 0 R >>", "/Root 1 0 R /Info << " + info + " >> >>");
}

// The process's state letter in /proc ('Z' for one that has ended and waits to be reaped), or
// an empty text when it is gone.
QByteArray ProcessState(const QByteArray& pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(QString::fromLatin1(pid)));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close < 0 ? QByteArray() : line.mid(close + 2, 1);
}

QByteArray ReadPidFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray();
}

const char kDrawChild[] = "--draw-until-killed";

} // namespace

class TestPdfTools : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void toolThatCannotStart_data();
    void toolThatCannotStart();
    void realDocument_data();
    void realDocument();
    void unreadableDocument_data();
    void unreadableDocument();
    void documentComplaints_data();
    void documentComplaints();
    void pageCountParsing_data();
    void pageCountParsing();
    void pageSizeParsing_data();
    void pageSizeParsing();
    void documentTextsChangeNothing_data();
    void documentTextsChangeNothing();
    void commandLines_data();
    void commandLines();
    void cropBoxRendered();
    void toolEndedAtTimeLimit_data();
    void toolEndedAtTimeLimit();
    void eventsDeliveredWhileToolRuns();
    void toolDiesWithProgram();
};

void TestPdfTools::initTestCase()
{
    // A user whose numbers use a decimal comma. Only C.UTF-8 is sure to be installed, so the C
    // locale call may fail; Qt's default locale is what a careless conversion would use.
    std::setlocale(LC_ALL, "es_CL.UTF-8");
    QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Chile));
    QCOMPARE(QLocale().decimalPoint(), QStringLiteral(","));
}

void TestPdfTools::toolThatCannotStart_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<int>("routine");
    QTest::newRow("page count") << "pdfinfo" << 0;
    QTest::newRow("page size") << "pdfinfo" << 1;
    QTest::newRow("render") << "pdftoppm" << 2;
}

// Runs first: no pdfinfo run has ended yet, so the decimal separator is not set either.
void TestPdfTools::toolThatCannotStart()
{
    QFETCH(QString, tool);
    QFETCH(int, routine);
    InstallFixture fixture(kFolder);
    const QString program = fixture.path(QStringLiteral("bin/poppler/Library/bin/") + tool);
    QVERIFY(QFile::remove(program));
    const QString pdf = fixture.path(QStringLiteral("a b.pdf"));

    int count = -7;
    double width = -1, height = -2;
    const QString message = ErrorOf<PlumarkError>([&] {
        if (routine == 0)
            GetPdfPageCount(pdf, count);
        else if (routine == 1)
            GetPdfPageSize(pdf, 1, width, height);
        else
            RenderPdfPage(pdf, fixture.path(QStringLiteral("a b.png")), 10, 10, 1);
    });
    QVERIFY2(message.contains(QLatin1Char('"') + program + QLatin1Char('"')), qPrintable(message));
    QVERIFY2(message.contains(QLatin1String("No such file")), qPrintable(message));
    QCOMPARE(count, -7);
    QCOMPARE(width, -1.0);
    QCOMPARE(height, -2.0);
    QVERIFY(!PdfDecimalSeparatorSet());
}

void TestPdfTools::realDocument_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("height");
    QTest::newRow("letter") << 1 << 612.0 << 792.0;
    QTest::newRow("A4, decimals") << 2 << 595.276 << 841.89;
    QTest::newRow("last page") << 3 << 200.5 << 300.0;
}

void TestPdfTools::realDocument()
{
    QFETCH(int, page);
    QFETCH(double, width);
    QFETCH(double, height);
    InstallFixture fixture(kFolder);
    const QString pdf = fixture.path(QStringLiteral("con trato.v1.2.pdf"));
    QVERIFY(WriteFile(pdf, MakePdf(kThreePages)));

    int count = 0;
    GetPdfPageCount(pdf, count);
    QCOMPARE(count, 3);
    QVERIFY(PdfDecimalSeparatorSet());

    double w = 0, h = 0;
    GetPdfPageSize(pdf, page, w, h);
    QCOMPARE(w, width);
    QCOMPARE(h, height);

    // One pixel per point; only the part after the file name's last dot is the extension.
    const QString png = fixture.path(QStringLiteral("con trato.v1.2_page.png"));
    RenderPdfPage(pdf, png, qRound(w), qRound(h), page);
    QCOMPARE(QImageReader(png).size(), QSize(qRound(w), qRound(h)));
    QCOMPARE(QDir(fixture.root()).entryList({QStringLiteral("con*")}, QDir::Files),
             (QStringList{"con trato.v1.2.pdf", "con trato.v1.2_page.png"}));
}

void TestPdfTools::unreadableDocument_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("count");
    QTest::newRow("damaged") << QByteArray("%PDF-1.4\n1 0 obj\n<< /Type /Cat") << 1 << -7;
    QTest::newRow("not a PDF") << QByteArray("hola") << 1 << -7;
    QTest::newRow("page beyond the document") << MakePdf(kThreePages) << 9 << 3;
}

// pdfinfo's complaints, but for the two below, are not looked at: what it does not print leaves
// the values as they were.
void TestPdfTools::unreadableDocument()
{
    QFETCH(QByteArray, content);
    QFETCH(int, page);
    InstallFixture fixture(kFolder);
    const QString pdf = fixture.path(QStringLiteral("doc.pdf"));
    QVERIFY(WriteFile(pdf, content));

    int count = -7;
    double width = -1, height = -2;
    GetPdfPageCount(pdf, count);
    GetPdfPageSize(pdf, page, width, height);
    QTEST(count, "count");
    QCOMPARE(width, -1.0);
    QCOMPARE(height, -2.0);
    const QString png = fixture.path(QStringLiteral("doc.png"));
    QCOMPARE(ErrorOf<PlumarkError>([&] { RenderPdfPage(pdf, png, 50, 50, page); }),
             QStringLiteral("Error al convertir el PDF a imagen"));
    QVERIFY(!QFile::exists(png));
}

// A document protected by a password, or without a page, is refused in those words by each
// routine, whichever finds it first; not in poppler's, nor as any other unreadable document.
void TestPdfTools::documentComplaints_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("script"); // a stand-in for the routine's tool; empty for poppler's own
    QTest::addColumn<int>("routine");    // 0 count, 1 size, 2 render
    QTest::addColumn<QString>("message");
    const QString password = QStringLiteral("El documento está protegido con contraseña.");
    const QString noPages = QStringLiteral("El documento no tiene páginas.");
    const char* routines[] = {"count", "size", "render"};
    for (int routine = 0; routine < 3; ++routine) {
        QTest::newRow(qPrintable(QStringLiteral("password, %1").arg(QLatin1String(routines[routine]))))
            << WithUserPassword(MakePdf(kThreePages)) << QString() << routine << password;
        QTest::newRow(qPrintable(QStringLiteral("no pages, %1").arg(QLatin1String(routines[routine]))))
            << MakePdfPages({}) << QString() << routine << noPages;
    }
    // Only the start of what a tool says is kept: a damaged document can make it say a lot.
    QTest::newRow("said after 3 MB of warnings")
        << MakePdf(kThreePages)
        << FloodThen(QStringLiteral("")) + QStringLiteral("echo 'Command Line Error: Incorrect password' >&2; exit 1")
        << 2 << "Error al convertir el PDF a imagen";
}

void TestPdfTools::documentComplaints()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, script);
    QFETCH(int, routine);
    QFETCH(QString, message);
    InstallFixture fixture(kFolder);
    if (!script.isEmpty())
        QVERIFY(fixture.setToolScript(routine == 2 ? QStringLiteral("pdftoppm") : QStringLiteral("pdfinfo"),
                                      script));
    const QString pdf = fixture.path(QStringLiteral("doc.pdf"));
    QVERIFY(WriteFile(pdf, content));
    const QString png = fixture.path(QStringLiteral("doc.png"));
    int count = -7;
    double width = -1, height = -2;
    QCOMPARE(ErrorOf<PlumarkError>([&] {
                 if (routine == 0)
                     GetPdfPageCount(pdf, count);
                 else if (routine == 1)
                     GetPdfPageSize(pdf, 1, width, height);
                 else
                     RenderPdfPage(pdf, png, 50, 50, 1);
             }),
             message);
    QCOMPARE(count, -7);
    QCOMPARE(width, -1.0);
    QVERIFY(!QFile::exists(png));
}

void TestPdfTools::pageCountParsing_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("badText"); // set when a conversion error naming it is expected

    QTest::newRow("CR LF lines") << "printf 'Title:  x\\r\\nPages:           12\\r\\n'" << 12 << QString();
    QTest::newRow("CR lines") << "printf 'Title: x\\rPages: 5\\r'" << 5 << QString();
    QTest::newRow("no Pages line") << "printf 'Producer: x\\n'" << -7 << QString();
    // The document's title comes before pdfinfo's own line.
    QTest::newRow("metadata line before the count")
        << "printf 'Title:    Pages: 7 of 9\\nPages:  3\\n'" << 3 << QString();
    QTest::newRow("nothing after Pages:") << "printf 'Pages:\\n'" << -7 << "";
    QTest::newRow("a tab stays") << "printf 'Pages:\\t4\\n'" << -7 << "\t4";
    QTest::newRow("much output on both streams")
        << FloodThen(QStringLiteral("Pages: 2\\n")) << 2 << QString();
}

void TestPdfTools::pageCountParsing()
{
    QFETCH(QString, script);
    QFETCH(QString, badText);
    InstallFixture fixture;
    QVERIFY(fixture.setToolScript(QStringLiteral("pdfinfo"), script));

    int count = -7;
    if (badText.isNull()) {
        GetPdfPageCount(QStringLiteral("x.pdf"), count);
    } else {
        const QString message =
            ErrorOf<ConvertError>([&] { GetPdfPageCount(QStringLiteral("x.pdf"), count); });
        QVERIFY2(message.contains(QLatin1Char('"') + badText + QLatin1Char('"')), qPrintable(message));
    }
    QTEST(count, "count");
}

void TestPdfTools::pageSizeParsing_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("height");
    QTest::addColumn<QString>("error"); // the whole message, or the text a conversion error names

    QTest::newRow("two blanks after size:")
        << "printf 'Pages: 1\\nPage    1 size:  612 x 792 pts (letter)\\n'" << 612.0 << 792.0 << QString();
    QTest::newRow("no size line") << "printf 'Pages: 3\\n'" << -1.0 << -2.0 << QString();
    // pdfinfo prints the page's size after its "Pages:" line, and the document's texts before it.
    QTest::newRow("size line before the count")
        << "printf 'Page    1 size: 612 x 792 pts (letter)\\nPages: 1\\n'" << -1.0 << -2.0 << QString();
    QTest::newRow("metadata line before the count")
        << "printf 'Title:  Page size: A4\\nPages: 1\\nPage    1 size: 612 x 792 pts (letter)\\n'" << 612.0
        << 792.0 << QString();
    QTest::newRow("short size line") << "printf 'Pages: 1\\nPage    1 size: 612 pts\\n'" << -1.0 << -2.0
                                     << "Formato de salida inválido: Page    1 size: 612 pts";
    QTest::newRow("height not a number: width already written")
        << "printf 'Pages: 1\\nPage    1 size: 612 x abc pts\\n'" << 612.0 << -2.0 << "\"abc\"";
    QTest::newRow("decimal comma is not a number")
        << "printf 'Pages: 1\\nPage    1 size: 595,276 x 841,89 pts\\n'" << -1.0 << -2.0 << "\"595,276\"";
    QTest::newRow("much output on both streams")
        << FloodThen(QStringLiteral("Pages: 1\\nPage    1 size: 595.276 x 841.89 pts (A4)\\n")) << 595.276
        << 841.89 << QString();
}

void TestPdfTools::pageSizeParsing()
{
    QFETCH(QString, script);
    QFETCH(QString, error);
    InstallFixture fixture;
    QVERIFY(fixture.setToolScript(QStringLiteral("pdfinfo"), script));

    double width = -1, height = -2;
    if (error.isNull()) {
        GetPdfPageSize(QStringLiteral("x.pdf"), 1, width, height);
    } else if (error.startsWith(QLatin1Char('"'))) {
        const QString message =
            ErrorOf<ConvertError>([&] { GetPdfPageSize(QStringLiteral("x.pdf"), 1, width, height); });
        QVERIFY2(message.contains(error), qPrintable(message));
    } else {
        QCOMPARE(ErrorOf<PlumarkError>([&] { GetPdfPageSize(QStringLiteral("x.pdf"), 1, width, height); }),
                 error);
    }
    QTEST(width, "width");
    QTEST(height, "height");
}

// Whatever the document's information holds, with line breaks of any kind, the count and the
// size are pdfinfo's own: real documents through the real pdfinfo.
void TestPdfTools::documentTextsChangeNothing_data()
{
    QTest::addColumn<QByteArray>("info");
    const QByteArray size = "Page    2 size: 306 x 1584 pts";
    QTest::newRow("title, line feeds") << "/Title (Contrato\\nPages: 9\\n" + size + ")";
    QTest::newRow("title, carriage returns") << "/Title (Contrato\\r" + size + "\\rPages: 9)";
    QTest::newRow("title, CR LF") << "/Title (Contrato\\r\\n" + size + "\\r\\nPages: 9\\r\\n)";
    QTest::newRow("lone CR at the end") << "/Title (Pages: 9\\r) /Subject (" + size + "\\r)";
    QTest::newRow("both lines, two fields") << "/Title (x\\nPages: 9) /Author (y\\r" + size + ")";
    QTest::newRow("every field and the dates")
        << "/Subject (\\nPages: 4) /Keywords (\\r" + size + ") /Creator (\\r\\nPages: 5) /Producer (\\n" +
               size + ") /CreationDate (D:x\\nPages: 6) /ModDate (\\r" + size + ")";
    // "Pages: 9" and a size line, each after a CR LF, in UTF-16.
    QByteArray utf16 = "<FEFF";
    for (const char c : QByteArray("x\r\nPages: 9\r\n" + size))
        utf16 += QByteArray::number(quint16(quint8(c)), 16).rightJustified(4, '0');
    QTest::newRow("UTF-16 title") << "/Title " + utf16 + ">";
}

void TestPdfTools::documentTextsChangeNothing()
{
    QFETCH(QByteArray, info);
    InstallFixture fixture;
    const QString pdf = fixture.path(QStringLiteral("titulado.pdf"));
    QVERIFY(WriteFile(pdf, WithInformation(MakePdf({"612 792", "400 500"}), info)));

    int count = -7;
    GetPdfPageCount(pdf, count);
    QCOMPARE(count, 2);
    for (const int page : {1, 2}) {
        double width = -1, height = -2;
        GetPdfPageSize(pdf, page, width, height);
        QCOMPARE(QSizeF(width, height), page == 1 ? QSizeF(612, 792) : QSizeF(400, 500));
    }
}

void TestPdfTools::commandLines_data()
{
    QTest::addColumn<QString>("pdf");
    QTest::addColumn<QString>("png");
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("pdfArgument");
    QTest::addColumn<QString>("root");

    QTest::newRow("blanks, accents, several dots")
        << "/d/año 2024/con trato.v1.2.pdf"
        << "/d/año 2024/con trato.v1.2_page.png" << 2 << "/d/año 2024/con trato.v1.2.pdf"
        << "/d/año 2024/con trato.v1.2_page";
    QTest::newRow("dot only in a folder name, negative page") << "/d/x.y/doc"
                                                              << "/d/x.y/pagina" << -1 << "/d/x.y/doc"
                                                              << "/d/x.y/pagina";
    QTest::newRow("names that look like options") << "-h.pdf"
                                                  << "-v.png" << 1 << "./-h.pdf"
                                                  << "./-v";
}

// The exact arguments and working directory each tool gets.
void TestPdfTools::commandLines()
{
    QFETCH(QString, pdf);
    QFETCH(QString, png);
    QFETCH(int, page);
    QFETCH(QString, pdfArgument);
    QFETCH(QString, root);
    InstallFixture fixture(kFolder);
    const QString record =
        QStringLiteral("/bin/cat /proc/$$/cmdline > ../../../../%1.argv; pwd -P > ../../../../%1.cwd");
    QVERIFY(fixture.setToolScript(QStringLiteral("pdfinfo"), record.arg(QStringLiteral("pdfinfo-$#"))));
    QVERIFY(fixture.setToolScript(QStringLiteral("pdftoppm"), record.arg(QStringLiteral("pdftoppm"))));

    int count = 0;
    double width = 0, height = 0;
    GetPdfPageCount(pdf, count);
    GetPdfPageSize(pdf, page, width, height);
    RenderPdfPage(pdf, png, 595, 842, page);

    const QString n = QString::number(page);
    QCOMPARE(ReadArgv(fixture.path(QStringLiteral("pdfinfo-1.argv"))), QStringList{pdfArgument});
    QCOMPARE(ReadArgv(fixture.path(QStringLiteral("pdfinfo-5.argv"))),
             (QStringList{pdfArgument, "-f", n, "-l", n}));
    QCOMPARE(ReadArgv(fixture.path(QStringLiteral("pdftoppm.argv"))),
             (QStringList{"-png", "-r", "200", "-f", n, "-l", n, "-scale-to-x", "595", "-scale-to-y", "842",
                          "-singlefile", "-cropbox", pdfArgument, root}));
    const QString toolFolder = fixture.path(QStringLiteral("bin/poppler/Library/bin"));
    for (const char* cwd : {"pdfinfo-1.cwd", "pdfinfo-5.cwd", "pdftoppm.cwd"}) {
        QFile f(fixture.path(QLatin1String(cwd)));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(f.readAll()).trimmed(), toolFolder);
    }
}

// The picture is the page as viewers show it: its crop box, not its media box squeezed to the crop
// box's size.
void TestPdfTools::cropBoxRendered()
{
    InstallFixture fixture;
    const QString pdf = fixture.path(QStringLiteral("recortada.pdf"));
    const QByteArray square = "1 0 0 rg 150 200 60 40 re f";
    QVERIFY(
        WriteFile(pdf, MakePdfPages({"/MediaBox [0 0 612 792] /CropBox [100 100 512 692] /Contents 4 0 R"},
                                    {"<< /Length " + QByteArray::number(square.size()) + " >>\nstream\n" +
                                     square + "\nendstream"})));
    double width = 0, height = 0;
    GetPdfPageSize(pdf, 1, width, height);
    QCOMPARE(QSizeF(width, height), QSizeF(412, 592));
    const QString png = fixture.path(QStringLiteral("recortada.png"));
    RenderPdfPage(pdf, png, 412, 592, 1);
    const QImage picture(png);
    QCOMPARE(picture.size(), QSize(412, 592));
    // The square, 50 points in from the crop box's left edge and 452 down from its top, exactly.
    QImage red(picture.size(), QImage::Format_RGB32);
    red.fill(Qt::white);
    for (int y = 452; y < 492; ++y)
        for (int x = 50; x < 110; ++x)
            red.setPixelColor(x, y, Qt::red);
    QCOMPARE(picture.convertToFormat(QImage::Format_RGB32), red);
}

void TestPdfTools::toolEndedAtTimeLimit_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QString>("script"); // run with the routine's arguments
    QTest::addColumn<int>("routine");    // 0 count, 1 size, 2 render
    const QString real = QStringLiteral("exec '%1' \"$@\"");
    QTest::newRow("pdftoppm drawing nested forms")
        << "pdftoppm" << real.arg(QStandardPaths::findExecutable(QStringLiteral("pdftoppm"))) << 2;
    // What a tool printed before it was ended is not used.
    QTest::newRow("pdfinfo count") << "pdfinfo"
                                   << "printf 'Pages: 3\\n'; exec sleep 60" << 0;
    QTest::newRow("pdfinfo size") << "pdfinfo"
                                  << "printf 'Page    1 size: 612 x 792 pts\\n'; exec sleep 60" << 1;
}

// A tool still running at the limit is ended, and the routine fails as when the tool fails.
void TestPdfTools::toolEndedAtTimeLimit()
{
    QFETCH(QString, tool);
    QFETCH(QString, script);
    QFETCH(int, routine);
    InstallFixture fixture;
    QVERIFY(fixture.setToolScript(tool, QStringLiteral("echo $$ > ../../../../tool.pid\n") + script));
    const QString pdf = fixture.path(QStringLiteral("anidada.pdf"));
    const QByteArray nested = MakeNestedFormsPdf(9, 10);
    QVERIFY2(nested.size() < 5000, QByteArray::number(nested.size()));
    QVERIFY(WriteFile(pdf, nested));
    const QString png = fixture.path(QStringLiteral("anidada.png"));
    SetPageToolTimeLimit(1500);
    const auto restore = qScopeGuard([] { SetPageToolTimeLimit(0); });

    QElapsedTimer timer;
    timer.start();
    int count = -7;
    double width = -1, height = -2;
    if (routine == 0) {
        GetPdfPageCount(pdf, count);
    } else if (routine == 1) {
        GetPdfPageSize(pdf, 1, width, height);
    } else {
        QCOMPARE(ErrorOf<PlumarkError>([&] { RenderPdfPage(pdf, png, 612, 792, 1); }),
                 QStringLiteral("Error al convertir el PDF a imagen"));
    }
    const qint64 elapsed = timer.elapsed();
    QVERIFY2(elapsed >= 1500 && elapsed < 10000, QByteArray::number(elapsed));
    QCOMPARE(count, -7);
    QCOMPARE(width, -1.0);
    QCOMPARE(height, -2.0);
    QVERIFY(!QFile::exists(png));
    // The tool itself is gone, not left running behind the window.
    QFile pidFile(fixture.path(QStringLiteral("tool.pid")));
    QVERIFY(pidFile.open(QIODevice::ReadOnly));
    const QByteArray pid = pidFile.readAll().trimmed();
    QVERIFY(!pid.isEmpty());
    QVERIFY2(!QFile::exists(QStringLiteral("/proc/") + QString::fromLatin1(pid)), pid);
}

// A slow tool keeps the program's events coming (the windows keep painting), and the run still
// waits for the tool's end: this one ends only once a timer of the program has ticked five times,
// and notes its end.
void TestPdfTools::eventsDeliveredWhileToolRuns()
{
    InstallFixture fixture;
    QVERIFY(fixture.setToolScript(
        QStringLiteral("pdftoppm"),
        QStringLiteral("cd ../../../..; i=0; while [ ! -e ticked ] && [ $i -lt 600 ]; do sleep 0.1; i=$((i+1)); "
                       "done; sleep 0.2; touch ended")));
    int ticks = 0;
    QTimer timer;
    timer.setInterval(50);
    connect(&timer, &QTimer::timeout, [&ticks, &fixture] {
        if (++ticks == 5)
            QFile(fixture.path(QStringLiteral("ticked"))).open(QIODevice::WriteOnly);
    });
    timer.start();
    RenderPdfPage(fixture.path(QStringLiteral("x.pdf")), fixture.path(QStringLiteral("x.png")), 10, 10, 1);
    QVERIFY2(ticks >= 5, QByteArray::number(ticks));
    QVERIFY(QFile::exists(fixture.path(QStringLiteral("ended"))));
}

// A program killed while a page is drawn takes the renderer with it: the drawing runs in a child
// of this test, killed with SIGKILL.
void TestPdfTools::toolDiesWithProgram()
{
    InstallFixture fixture;
    const QString real = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    QVERIFY(
        fixture.setToolScript(QStringLiteral("pdftoppm"),
                              QStringLiteral("echo $$ > ../../../../tool.pid\nexec '%1' \"$@\"").arg(real)));
    const QString pdf = fixture.path(QStringLiteral("anidada.pdf"));
    QVERIFY(WriteFile(pdf, MakeNestedFormsPdf(9, 10)));
    const QString png = fixture.path(QStringLiteral("anidada_page.png"));

    QProcess program;
    program.setWorkingDirectory(fixture.root());
    program.start(QCoreApplication::applicationFilePath(), {QLatin1String(kDrawChild), pdf, png});
    QVERIFY(program.waitForStarted());
    QByteArray pid;
    QElapsedTimer timer;
    timer.start();
    while (pid.isEmpty() && timer.elapsed() < 20000) {
        QTest::qWait(20);
        pid = ReadPidFile(fixture.path(QStringLiteral("tool.pid")));
    }
    QVERIFY(!pid.isEmpty());
    QTest::qWait(200);
    QVERIFY(!ProcessState(pid).isEmpty() && ProcessState(pid) != "Z");
    program.kill();
    QVERIFY(program.waitForFinished());

    timer.restart();
    while (!ProcessState(pid).isEmpty() && ProcessState(pid) != "Z" && timer.elapsed() < 2000)
        QTest::qWait(20);
    const QByteArray state = ProcessState(pid);
    if (!state.isEmpty() && state != "Z")
        ::kill(pid.toInt(), SIGKILL);
    QVERIFY2(state.isEmpty() || state == "Z", state);
    QVERIFY(!QFile::exists(png));
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // toolDiesWithProgram's child: draws a page that takes poppler hours.
    if (argc == 4 && qstrcmp(argv[1], kDrawChild) == 0) {
        try {
            RenderPdfPage(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), 612, 792, 1);
        } catch (const std::exception&) {
        }
        return 0;
    }
    TestPdfTools test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "test_pdftools.moc"
