// The copy behind every import: whole or not at all, private to the user whatever the umask, and
// never over a file it may not replace.
#include "fifowatch.h"
#include "fileimport.h"
#include "together.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

bool Write(const QString& path, const QByteArray& data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

QByteArray Read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

mode_t Mode(const QString& path)
{
    struct stat st {
    };
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Sets the process's umask for the lifetime of the guard.
struct Umask {
    mode_t previous;
    explicit Umask(mode_t mask) : previous(::umask(mask)) {}
    ~Umask() { ::umask(previous); }
};

} // namespace

class TestFileImport : public QObject
{
    Q_OBJECT
private slots:
    // Each test function, and each data row of one, gets a fresh temporary directory with an empty
    // source folder "origen" beside the destination folders, no recorded questions and a Yes
    // answer to any question.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_src = m_dir->filePath(QStringLiteral("origen"));
        QVERIFY(QDir().mkpath(m_src));
        m_questions.clear();
        m_replace = true;
    }

    void privateWhateverTheUmask_data()
    {
        QTest::addColumn<int>("umask");
        QTest::newRow("permissive 000") << 0;
        QTest::newRow("usual 022") << 022;
        QTest::newRow("strict 077") << 077;
        // 0277 takes away even the owner's write bit, so a copy whose mode came from the umask
        // would end up 0400; expecting 0600 shows the import sets the mode itself.
        QTest::newRow("owner cannot write 277") << 0277;
    }
    void privateWhateverTheUmask()
    {
        QFETCH(int, umask);
        const QString source = m_src + QStringLiteral("/ana.pfx");
        QVERIFY(Write(source, "clave"));
        // The source is 0404, readable by others, so a private copy cannot be a carry-over of the
        // source's own mode.
        QVERIFY(QFile::setPermissions(source, QFileDevice::ReadOwner | QFileDevice::ReadOther));
        const QString folder = m_dir->filePath(QStringLiteral("keystore"));
        {
            // The guard's scope covers only the import, so the mode checks below run with the
            // earlier umask back in place.
            Umask guard(static_cast<mode_t>(umask));
            QCOMPARE(Import(source, folder, {QStringLiteral("pfx")}), TImportResult::Copied);
        }
        QCOMPARE(Mode(folder), mode_t(0700));
        QCOMPARE(Mode(folder + QStringLiteral("/ana.pfx")), mode_t(0600));
        QCOMPARE(Read(folder + QStringLiteral("/ana.pfx")), QByteArray("clave"));

        // Replacing a file that others could read leaves it private too.
        QVERIFY(QFile::setPermissions(folder + QStringLiteral("/ana.pfx"), QFileDevice::ReadOwner |
                                                                               QFileDevice::WriteOwner |
                                                                               QFileDevice::ReadOther));
        // The source is not writable by its owner, so the new content goes to a side file that is
        // then renamed over it.
        QVERIFY(Write(source + QStringLiteral(".tmp"), "nueva"));
        QVERIFY(QFile::remove(source));
        QVERIFY(QFile::rename(source + QStringLiteral(".tmp"), source));
        // Before this import the installed file is 0604; the expected 0600 afterwards shows a
        // replace resets the mode too.
        QCOMPARE(Import(source, folder, {QStringLiteral("pfx")}), TImportResult::Copied);
        QCOMPARE(Mode(folder + QStringLiteral("/ana.pfx")), mode_t(0600));
        QCOMPARE(Read(folder + QStringLiteral("/ana.pfx")), QByteArray("nueva"));
    }

    // A folder that is already there keeps its mode: the import only makes private what it creates.
    void existingFolderKeepsItsMode()
    {
        const QString folder = m_dir->filePath(QStringLiteral("conf"));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                  QFileDevice::ExeOther));
        QVERIFY(Write(m_src + QStringLiteral("/token.cfg"), "name = t"));
        QCOMPARE(Import(m_src + QStringLiteral("/token.cfg"), folder, {QStringLiteral("cfg")}),
                 TImportResult::Copied);
        // 0705 is exactly what was set above, unchanged by the import writing into the folder.
        QCOMPARE(Mode(folder), mode_t(0705));
    }

    // A copy that breaks off after it began leaves the earlier file whole and no temporary file,
    // and says why.
    void failedCopyLeavesEarlierFile()
    {
        const QString folder = m_dir->filePath(QStringLiteral("keystore"));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(Write(folder + QStringLiteral("/ana.pfx"), "anterior"));
        // Opens, then fails at the first read.
        const QString broken = m_src + QStringLiteral("/ana.pfx");
        // The link carries the accepted extension, so the import follows it to something it can
        // open and fails only once reading starts.
        QVERIFY(QFile::link(QStringLiteral("/proc/self/mem"), broken));
        QCOMPARE(Import(broken, folder, {QStringLiteral("pfx")}), TImportResult::Failed);
        QCOMPARE(m_message, QStringLiteral("No se pudo importar \"ana.pfx\": no se pudo leer (error de "
                                           "lectura o escritura en el disco)."));
        QCOMPARE(Read(folder + QStringLiteral("/ana.pfx")), QByteArray("anterior"));
        // Only the earlier file is left: no temporary entry survives the failed copy.
        QCOMPARE(Entries(folder), QStringList({"ana.pfx"}));
    }

    // Only a regular file is taken, and nothing waits on a FIFO; whatever is refused says why and
    // leaves the folder as it was. The temporary name is short, so a name as long as a name can
    // be is copied.
    void sources_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("why"); // empty: copied
        QTest::newRow("FIFO") << "fifo"
                              << "ana.pfx"
                              << "es una tubería (FIFO), no un archivo";
        QTest::newRow("link to a FIFO") << "link to fifo"
                                        << "ana.pfx"
                                        << "es una tubería (FIFO), no un archivo";
        QTest::newRow("folder") << "folder"
                                << "x.pfx"
                                << "es una carpeta";
        QTest::newRow("device") << "device"
                                << "nulo.pfx"
                                << "es un dispositivo, no un archivo";
        QTest::newRow("folder of that name in the way") << "target folder"
                                                        << "ana.pfx"
                                                        << "hay una carpeta con ese nombre";
        // 246 'n' characters plus ".pfx" give 250, under the usual 255-byte limit for one name; a
        // temporary name built by lengthening this one would not fit.
        QTest::newRow("250-character name")
            << "file" << QString(246, QLatin1Char('n')) + QStringLiteral(".pfx") << "";
    }
    void sources()
    {
        QFETCH(QString, kind);
        QFETCH(QString, name);
        QFETCH(QString, why);
        const QString folder = m_dir->filePath(QStringLiteral("keystore"));
        QVERIFY(QDir().mkpath(folder));
        const QString source = m_src + QLatin1Char('/') + name;
        std::unique_ptr<FifoWatch> fifo;
        // For "link to fifo" the FIFO is made at "tubo", outside the source folder, and the source
        // is a symlink to it; the watch is kept alive through the import so its waited() can be
        // read afterwards.
        if (kind == QLatin1String("fifo") || kind == QLatin1String("link to fifo")) {
            const QString path =
                kind == QLatin1String("fifo") ? source : m_dir->filePath(QStringLiteral("tubo"));
            fifo = std::make_unique<FifoWatch>(path);
            QVERIFY(fifo->made());
            if (path != source)
                QVERIFY(QFile::link(path, source));
        } else if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(source));
        } else if (kind == QLatin1String("device")) {
            // The device is reached through a symlink, so the type is judged after following
            // links.
            QVERIFY(QFile::link(QStringLiteral("/dev/null"), source));
        } else {
            QVERIFY(Write(source, "clave"));
            // Here the source is an ordinary file and the refusal comes from the destination name,
            // which is a folder.
            if (kind == QLatin1String("target folder"))
                QVERIFY(QDir().mkpath(folder + QLatin1Char('/') + name));
        }
        // Snapshot taken so that a refusal can be shown to have added or removed nothing.
        const QStringList before = Entries(folder);

        const TImportResult result = Import(source, folder, {QStringLiteral("pfx")});
        if (fifo)
            QVERIFY(!fifo->waited());
        if (why.isEmpty()) {
            QCOMPARE(result, TImportResult::Copied);
            QCOMPARE(Read(folder + QLatin1Char('/') + name), QByteArray("clave"));
            // Exactly one entry: the copy went under its own name and no temporary file was left.
            QCOMPARE(Entries(folder), QStringList({name}));
        } else {
            QCOMPARE(result, TImportResult::Failed);
            QCOMPARE(m_message, QStringLiteral("No se pudo importar \"%1\": %2.").arg(name, why));
            QCOMPARE(Entries(folder), before);
        }
    }

    void names_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("configuration") << "token.cfg" << true;
        QTest::newRow("other extension of the dialog") << "token.conf" << true;
        QTest::newRow("capitals") << "TOKEN.CFG" << true;
        QTest::newRow("database") << "data.db" << false;
        QTest::newRow("library") << "libsqlite3.so" << false;
        QTest::newRow("extension inside the name") << "token.cfg.bak" << false;
        QTest::newRow("extension alone") << ".cfg" << false;
        // Together the rows show the extension is matched without regard to case, only as the last
        // suffix, and only after a non-empty stem.
        QTest::newRow("no extension") << "cfg" << false;
    }
    void names()
    {
        QFETCH(QString, name);
        QFETCH(bool, accepted);
        const QString folder = m_dir->filePath(QStringLiteral("conf"));
        QVERIFY(QDir().mkpath(folder));
        // An installed file of that name is written first so that a refused import can be seen to
        // leave its content as it was.
        QVERIFY(Write(folder + QLatin1Char('/') + name, "instalado"));
        QVERIFY(Write(m_src + QLatin1Char('/') + name, "importado"));
        const TImportResult result =
            Import(m_src + QLatin1Char('/') + name, folder, {QStringLiteral("cfg"), QStringLiteral("conf")});
        // A name with the wrong extension is Refused, which the tests keep apart from Failed, used
        // for sources that cannot be read or are of the wrong kind.
        QCOMPARE(result, accepted ? TImportResult::Copied : TImportResult::Refused);
        QCOMPARE(Read(folder + QLatin1Char('/') + name),
                 accepted ? QByteArray("importado") : QByteArray("instalado"));
    }

    // Choosing the file that is already in the folder, by any path to it, writes nothing.
    void sameFile()
    {
        const QString folder = m_dir->filePath(QStringLiteral("conf"));
        QVERIFY(QDir().mkpath(folder));
        const QString file = folder + QStringLiteral("/token.cfg");
        QVERIFY(Write(file, "name = t"));
        QVERIFY(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ReadOther));
        const QFileInfo before(file);
        // "enlace" is a symlink to the folder, so the second path names the same file by a
        // different string; AlreadyThere must come from which file it is, not from comparing
        // paths.
        QVERIFY(QFile::link(folder, m_dir->filePath(QStringLiteral("enlace"))));
        for (const QString& path : {file, m_dir->filePath(QStringLiteral("enlace/token.cfg"))})
            QCOMPARE(Import(path, folder, {QStringLiteral("cfg")}), TImportResult::AlreadyThere);
        QCOMPARE(Read(file), QByteArray("name = t"));
        // Still 0604: with nothing written the mode is not made private either.
        QCOMPARE(Mode(file), mode_t(0604));
        QCOMPARE(QFileInfo(file).lastModified(), before.lastModified());
    }

    // Without replace a name that is taken stays as it was, also when it is a dangling link.
    void keepExisting()
    {
        const QString source = m_src + QStringLiteral("/firma.png");
        QVERIFY(Write(source, "nueva"));
        const QString taken = m_dir->filePath(QStringLiteral("Firma-1.png"));
        QVERIFY(Write(taken, "anterior"));
        const QString dangling = m_dir->filePath(QStringLiteral("Firma-2.png"));
        // A dangling symlink to "nada": it counts as a taken name, and following it would create
        // "nada".
        QVERIFY(QFile::link(m_dir->filePath(QStringLiteral("nada")), dangling));
        QString why;
        for (const QString& target : {taken, dangling}) {
            // With replace false CopyFilePrivate returns false and puts the reason in why, for
            // both the regular file and the dangling link.
            QVERIFY(!CopyFilePrivate(source, target, false, why));
            QCOMPARE(why, QStringLiteral("ya hay un archivo con ese nombre"));
        }
        QCOMPARE(Read(taken), QByteArray("anterior"));
        QVERIFY(QFileInfo(dangling).isSymLink());
        const QString free = m_dir->filePath(QStringLiteral("Firma-3.png"));
        QVERIFY(CopyFilePrivate(source, free, false, why));
        QCOMPARE(Read(free), QByteArray("nueva"));
        // Three entries: Firma-1.png, the dangling Firma-2.png (listed through QDir::System) and
        // the new Firma-3.png; "nada" was never created and "origen" is a folder, not counted.
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 3);
    }

    // A file of that name with other content is replaced only when the user says so, asked before
    // anything is written; the same content is taken silently.
    void otherContent_data()
    {
        QTest::addColumn<QByteArray>("installed"); // empty: no file of that name
        QTest::addColumn<bool>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("no file of that name") << QByteArray() << false << false << QByteArray("clave-B");
        QTest::newRow("same content") << QByteArray("clave-B") << false << false << QByteArray("clave-B");
        // Same length, different bytes: the comparison goes by content, not by size.
        QTest::newRow("same size, other content, No")
            << QByteArray("clave-A") << false << true << QByteArray("clave-A");
        QTest::newRow("same size, other content, Yes")
            << QByteArray("clave-A") << true << true << QByteArray("clave-B");
        QTest::newRow("longer, No") << QByteArray("clave-B y más") << false << true
                                    << QByteArray("clave-B y más");
        // An existing empty file differs from "clave-B", so the user is asked and No keeps it
        // empty.
        QTest::newRow("empty, No") << QByteArray("") << false << true << QByteArray("");
    }
    void otherContent()
    {
        QFETCH(QByteArray, installed);
        QFETCH(bool, answer);
        QFETCH(bool, asked);
        QFETCH(QByteArray, after);
        const QString folder = m_dir->filePath(QStringLiteral("keystore"));
        QVERIFY(QDir().mkpath(folder));
        const QString target = folder + QStringLiteral("/firma.pfx");
        // The empty row's file is there and empty; only the first row has none.
        if (QTest::currentDataTag() != QLatin1String("no file of that name"))
            QVERIFY(Write(target, installed));
        const QString source = m_src + QStringLiteral("/firma.pfx");
        QVERIFY(Write(source, "clave-B"));
        // The question callback in Import returns this value as the user's answer.
        m_replace = answer;

        const TImportResult result = Import(source, folder, {QStringLiteral("pfx")});
        QCOMPARE(Read(target), after);
        // Whatever the answer, the folder holds only the one file afterwards: no temporary file is
        // left beside it.
        QCOMPARE(Entries(folder), QStringList({"firma.pfx"}));
        if (!asked) {
            QCOMPARE(m_questions, QStringList());
            QCOMPARE(result, TImportResult::Copied);
            return;
        }
        QCOMPARE(m_questions, QStringList({"Ya hay un archivo \"firma.pfx\" con otro contenido en la carpeta "
                                           "\"keystore\".\n¿Desea reemplazarlo?"}));
        // No gives Kept, a result apart from Refused and Failed, and its own message.
        QCOMPARE(result, answer ? TImportResult::Copied : TImportResult::Kept);
        if (!answer)
            QCOMPARE(m_message,
                     QStringLiteral("No se importó \"firma.pfx\": se conserva el archivo que ya estaba."));
    }

    // Two copies of the program import different key stores of one name at the same moment, many
    // times over: one is copied, the other finds it there, asks, and keeps it on No; never both
    // copied with one lost. Files of a few megabytes keep each comparison long.
    void twoCopiesImportOneNameAtOnce()
    {
        const QString folder = m_dir->filePath(QStringLiteral("keystore"));
        const QString target = folder + QStringLiteral("/ana.pfx");
        QByteArray contents[2];
        QString sources[2];
        for (int i = 0; i < 2; ++i) {
            // 4 << 20 is 4 MiB, all 'a' for the first copy and all 'b' for the second, so the two
            // differ in every byte.
            contents[i] = QByteArray(4 << 20, char('a' + i));
            sources[i] = m_dir->filePath(QStringLiteral("copia%1/ana.pfx").arg(i));
            QVERIFY(QDir().mkpath(QFileInfo(sources[i]).absolutePath()));
            QVERIFY(Write(sources[i], contents[i]));
        }
        const QByteArray question =
            "pregunta: Ya hay un archivo \"ana.pfx\" con otro contenido en la carpeta "
            "\"keystore\". ¿Desea reemplazarlo?";
        // Twenty rounds make it likely that the two copies overlap in at least one of them.
        for (int round = 0; round < 20; ++round) {
            // Each round starts from an empty folder, so neither copy finds a file there at the
            // start.
            QDir(folder).removeRecursively();
            QVERIFY(QDir().mkpath(folder));
            // Both copies of the program run IMPORT_COPY on their own source into the same folder;
            // the returned list holds what each one said, in the order given.
            const QList<QByteArray> said = RunTogether({{QStringLiteral(IMPORT_COPY), {sources[0], folder}},
                                                        {QStringLiteral(IMPORT_COPY), {sources[1], folder}}},
                                                       m_dir->filePath(QStringLiteral("go")));
            const QByteArray why = "round " + QByteArray::number(round) + ": " + said.join(" / ");
            // Picks the copy that reported Copied; if neither did, index 1 is taken and the check
            // below fails with the round's output.
            const int copied = said[0] == "Copied" ? 0 : 1;
            QVERIFY2(said[copied] == "Copied", why.constData());
            // The other copy printed the question and then Kept, so it found the winner's file and
            // the answer was No.
            QVERIFY2(said[1 - copied] == question + "\nKept", why.constData());
            // The target holds the winner's bytes whole, not a mix of both.
            QVERIFY2(Read(target) == contents[copied], why.constData());
            QCOMPARE(Entries(folder), QStringList({"ana.pfx"}));
        }
    }

    // Part files that killed copies left are removed by the next write into that folder; one that
    // a running copy (of this program or another) holds stays, and so does anything else.
    void leftoverParts()
    {
        const QString folder = m_dir->filePath(QStringLiteral("keystore"));
        QVERIFY(QDir().mkpath(folder));
        // A leftover in the part-file form, ".imp-" followed by six characters.
        const QString left = folder + QStringLiteral("/.imp-a1B2c3");
        QVERIFY(Write(left, "parte"));
        // Resized to 1 GiB, sparse, so removal is checked on a large leftover that costs no disk.
        QVERIFY(QFile::resize(left, qint64(1) << 30)); // sparse: costs no disk
        const QString running = folder + QStringLiteral("/.imp-Zz9yX8");
        QVERIFY(Write(running, "en curso"));
        const int held = ::open(QFile::encodeName(running).constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(held >= 0);
        // An flock lock lasts while this descriptor is open, so the part counts as held by a
        // running copy throughout the import.
        QCOMPARE(::flock(held, LOCK_EX | LOCK_NB), 0);
        // Look-alikes that must stay: five and eight characters after ".imp-", no dash after
        // ".imp", and the prefix not at the start of the name.
        for (const char* other : {".imp-corto", ".imp-largo123", ".importante", "x.imp-a1B2c3"})
            QVERIFY(Write(folder + QLatin1Char('/') + QLatin1String(other), "otro"));
        // ".imp-enlace" has the right shape, but it is a symlink and stays, and so does the file
        // it points to.
        QVERIFY(
            QFile::link(folder + QStringLiteral("/x.imp-a1B2c3"), folder + QStringLiteral("/.imp-enlace")));

        QVERIFY(Write(m_src + QStringLiteral("/ana.pfx"), "clave"));
        QCOMPARE(Import(m_src + QStringLiteral("/ana.pfx"), folder, {QStringLiteral("pfx")}),
                 TImportResult::Copied);
        ::close(held);
        // Sorted by name, the list lacks only ".imp-a1B2c3": the held part, the look-alikes and
        // the link all remain.
        QCOMPARE(Entries(folder), QStringList({".imp-Zz9yX8", ".imp-corto", ".imp-enlace", ".imp-largo123",
                                               ".importante", "ana.pfx", "x.imp-a1B2c3"}));
        QCOMPARE(Read(running), QByteArray("en curso"));
    }

    // Only the folder's own files that match, in name order whatever the letter case.
    void listing()
    {
        const QString folder = m_dir->filePath(QStringLiteral("conf"));
        // "sub.cfg" is a folder whose name matches the pattern, and "d.cfg" lies inside it;
        // neither may be listed.
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/sub.cfg")));
        for (const char* name : {"b.cfg", "A.CFG", "c.conf", "data.db", "sub.cfg/d.cfg"})
            QVERIFY(Write(folder + QLatin1Char('/') + QLatin1String(name), "x"));
        // "A.CFG" matches "*.cfg" and sorts before "b.cfg", so both the matching and the order
        // ignore letter case; "c.conf" and "data.db" are left out.
        QCOMPARE(ListFolderFiles(folder, QStringLiteral("*.cfg")), QStringList({"A.CFG", "b.cfg"}));
        // A folder that does not exist yields an empty list.
        QCOMPARE(ListFolderFiles(m_dir->filePath(QStringLiteral("falta")), QStringLiteral("*.cfg")),
                 QStringList());
    }

private:
    // ImportFileInto, its questions recorded and answered with m_replace.
    TImportResult Import(const QString& source, const QString& folder, const QStringList& extensions)
    {
        // Each question is recorded and answered with m_replace; m_message is given as the place
        // for the result's message.
        return ImportFileInto(
            source, folder, extensions,
            [this](const QString& question) {
                m_questions << question;
                return m_replace;
            },
            m_message);
    }

    // Everything in folder, hidden entries and folders included.
    static QStringList Entries(const QString& folder)
    {
        // QDir::System brings in broken symlinks and FIFOs, QDir::Hidden the dot-files such as
        // part files, and NoDotAndDotDot drops "." and "..".
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                      QDir::Name);
    }

    // Owns the temporary directory; making a new one in init releases the previous test's
    // directory.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_src;
    // Receives the message of the last import that ends with a message.
    QString m_message;
    // Every question the import asked, in the order asked.
    QStringList m_questions;
    // Answer given to any question; true means replace.
    bool m_replace = true;
};

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestFileImport)
#include "test_fileimport.moc"
