#include "sqldb.h"

#include "convert.h"
#include "elffile.h"

#include <QFile>
#include <dlfcn.h>
#include <map>
#include <memory>
#include <mutex>
#include <sqlite3.h>

// The entry points this layer uses, looked up in the loaded library.
struct SqliteApi {
    // Each pointer has the exact type of the sqlite3.h function it holds, so every call is checked
    // against the header's prototypes.
    decltype(&sqlite3_open_v2) open_v2;
    decltype(&sqlite3_close_v2) close_v2;
    decltype(&sqlite3_errmsg) errmsg;
    decltype(&sqlite3_exec) exec;
    decltype(&sqlite3_busy_timeout) busy_timeout;
    decltype(&sqlite3_get_autocommit) get_autocommit;
    decltype(&sqlite3_prepare_v2) prepare_v2;
    decltype(&sqlite3_finalize) finalize;
    decltype(&sqlite3_step) step;
    decltype(&sqlite3_bind_parameter_count) bind_parameter_count;
    decltype(&sqlite3_bind_parameter_name) bind_parameter_name;
    decltype(&sqlite3_bind_text) bind_text;
    decltype(&sqlite3_bind_int64) bind_int64;
    decltype(&sqlite3_column_count) column_count;
    decltype(&sqlite3_column_name) column_name;
    decltype(&sqlite3_column_type) column_type;
    decltype(&sqlite3_column_int64) column_int64;
    decltype(&sqlite3_column_double) column_double;
    decltype(&sqlite3_column_text) column_text;
    decltype(&sqlite3_column_blob) column_blob;
    decltype(&sqlite3_column_bytes) column_bytes;
};

namespace
{

QString loaderError()
{
    const char* text = dlerror();
    return text ? QString::fromLocal8Bit(text) : QString();
}

template <typename F> void resolve(void* lib, const char* name, F& fn)
{
    // Any pending error is cleared first, so the message read after a failed dlsym belongs to this
    // lookup.
    dlerror();
    fn = reinterpret_cast<F>(dlsym(lib, name));
    if (!fn) {
        const QString message = loaderError();
        // A missing symbol unloads the library before throwing, so a failed load keeps no handle
        // open.
        dlclose(lib);
        throw SqlError(message);
    }
}

// dlopen dies of SIGBUS on a library cut short, so such a file is refused before it is loaded.
// A file that cannot be read here is left to the loader, whose message says why; so is a bare
// name, which the loader looks for in the system's folders.
void refuseTruncatedLibrary(const QString& path)
{
    if (!path.contains(QLatin1Char('/')))
        return;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly) && ElfSegmentsTruncated(file))
        throw SqlError(QStringLiteral("%1: la biblioteca está incompleta: el archivo termina antes que los "
                                      "segmentos que declara.")
                           .arg(path));
}

std::unique_ptr<SqliteApi> loadApi(const QString& path)
{
    refuseTruncatedLibrary(path);
    // The library stays loaded for the rest of the run: a handle per path, never closed.
    void* lib = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!lib)
        throw SqlError(loaderError());
    auto api = std::make_unique<SqliteApi>();
    resolve(lib, "sqlite3_open_v2", api->open_v2);
    resolve(lib, "sqlite3_close_v2", api->close_v2);
    resolve(lib, "sqlite3_errmsg", api->errmsg);
    resolve(lib, "sqlite3_exec", api->exec);
    resolve(lib, "sqlite3_busy_timeout", api->busy_timeout);
    resolve(lib, "sqlite3_get_autocommit", api->get_autocommit);
    resolve(lib, "sqlite3_prepare_v2", api->prepare_v2);
    resolve(lib, "sqlite3_finalize", api->finalize);
    resolve(lib, "sqlite3_step", api->step);
    resolve(lib, "sqlite3_bind_parameter_count", api->bind_parameter_count);
    resolve(lib, "sqlite3_bind_parameter_name", api->bind_parameter_name);
    resolve(lib, "sqlite3_bind_text", api->bind_text);
    resolve(lib, "sqlite3_bind_int64", api->bind_int64);
    resolve(lib, "sqlite3_column_count", api->column_count);
    resolve(lib, "sqlite3_column_name", api->column_name);
    resolve(lib, "sqlite3_column_type", api->column_type);
    resolve(lib, "sqlite3_column_int64", api->column_int64);
    resolve(lib, "sqlite3_column_double", api->column_double);
    resolve(lib, "sqlite3_column_text", api->column_text);
    resolve(lib, "sqlite3_column_blob", api->column_blob);
    resolve(lib, "sqlite3_column_bytes", api->column_bytes);
    return api;
}

const SqliteApi& apiFor(const QString& path)
{
    // The mutex serializes lookups from several threads; the map is keyed by the exact path text,
    // so two spellings of one file get separate entries.
    static std::mutex mutex;
    static std::map<QString, std::unique_ptr<SqliteApi>> loaded;
    std::lock_guard<std::mutex> lock(mutex);
    auto it = loaded.find(path);
    if (it == loaded.end())
        it = loaded.emplace(path, loadApi(path)).first; // a failure is not cached: retried next time
    // The reference stays valid for the run: entries are never erased, and each table lives behind
    // a unique_ptr, so map growth does not move it.
    return *it->second;
}

// A connection setting is applied as "PRAGMA name=value": keep it to plain words so that the
// text can never be more than that.
bool isPlainWord(const QString& s)
{
    // An empty name or value is refused, so "foo", "foo=" and "=1" all fail.
    if (s.isEmpty())
        return false;
    for (const QChar c : s) {
        // Only ASCII letters, digits and underscore pass: "journal_mode" and "WAL" do, while "-1",
        // "a b" and "x;y" do not.
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('_'))
            return false;
    }
    return true;
}

QString paramKey(const QString& name)
{
    // Parameter and column names are compared by lowering both sides, so ":ID" binds a value given
    // as "id".
    return name.toLower();
}

} // namespace

// ---- SqlTransaction ----

SqlTransaction::~SqlTransaction()
{
    // Detaching here keeps the connection from pointing at a destroyed transaction.
    if (m_connection)
        m_connection->setTransaction(nullptr);
}

void SqlTransaction::startIfInactive()
{
    // Plain BEGIN is deferred, so the engine takes its locks at the first read or write; a second
    // call does nothing.
    if (!m_active)
        begin("BEGIN");
}

void SqlTransaction::startForWrite()
{
    if (m_active)
        throw SqlError(QStringLiteral("La transacción ya está en curso."));
    // BEGIN IMMEDIATE takes the write lock at once, so a conflict shows here, after the busy
    // timeout, instead of midway through the writes.
    begin("BEGIN IMMEDIATE");
}

void SqlTransaction::begin(const char* statement)
{
    if (!m_connection || !m_connection->connected())
        throw SqlError(QStringLiteral("La transacción no tiene una conexión abierta."));
    m_connection->execute(statement);
    m_active = true;
}

void SqlTransaction::commit()
{
    if (!m_active)
        return;
    // The engine ends a transaction by itself after some errors; committing then would report
    // as stored what was thrown away.
    if (m_connection->api().get_autocommit(m_connection->handle())) {
        // Cleared before throwing, so a later rollback does nothing.
        m_active = false;
        throw SqlError(QStringLiteral("La transacción fue revertida por el motor de base de datos."));
    }
    m_connection->execute("COMMIT");
    // If COMMIT fails, execute throws before this line and the transaction stays active, so the
    // caller can still roll back.
    m_active = false;
}

void SqlTransaction::rollback()
{
    if (!m_active)
        return;
    // Cleared first so that a failing ROLLBACK still leaves the object inactive; ROLLBACK runs
    // only while the engine still holds a transaction open.
    m_active = false;
    if (!m_connection->api().get_autocommit(m_connection->handle()))
        m_connection->execute("ROLLBACK");
}

// ---- SqlConnection ----

SqlConnection::~SqlConnection()
{
    // Closing first marks an attached transaction inactive; detaching then clears its back
    // pointer.
    close();
    setTransaction(nullptr);
}

void SqlConnection::setTransaction(SqlTransaction* transaction)
{
    // Attaching the same transaction again changes nothing; attaching another detaches the old one
    // first.
    if (m_transaction == transaction)
        return;
    if (m_transaction)
        m_transaction->m_connection = nullptr;
    m_transaction = transaction;
    if (m_transaction)
        m_transaction->m_connection = this;
}

const SqliteApi& SqlConnection::api() const
{
    // m_api is set by the first open and kept after close, so this throws only before any open.
    if (!m_api)
        throw SqlError(QStringLiteral("La conexión a la base de datos no está abierta."));
    return *m_api;
}

void SqlConnection::open()
{
    if (m_db)
        return;
    m_api = &apiFor(m_libraryPath);
    sqlite3* db = nullptr;
    // Without SQLITE_OPEN_CREATE a missing database file fails here instead of being created
    // empty.
    const int rc =
        m_api->open_v2(QFile::encodeName(m_databaseName).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    if (rc != SQLITE_OK) {
        // On failure the engine usually still returns a handle that holds the message and must be
        // closed; it stays null only when memory ran out.
        const QString message = db ? QString::fromUtf8(m_api->errmsg(db)) : QStringLiteral("out of memory");
        m_api->close_v2(db);
        throw SqlError(QStringLiteral("%1: %2").arg(message, m_databaseName));
    }
    m_db = db;
    try {
        // Another program holding the file briefly should not fail an operation at once.
        m_api->busy_timeout(m_db, 5000);
        for (const QString& param : std::as_const(m_params)) {
            const int eq = param.indexOf(QLatin1Char('='));
            const QString name = param.left(eq);
            const QString value = eq < 0 ? QString() : param.mid(eq + 1);
            if (!isPlainWord(name) || !isPlainWord(value))
                throw SqlError(QStringLiteral("Parámetro de conexión no válido: \"%1\"").arg(param));
            execute(QStringLiteral("PRAGMA %1=%2").arg(name, value).toUtf8().constData());
        }
    } catch (...) {
        close();
        throw;
    }
}

void SqlConnection::close()
{
    if (!m_db)
        return;
    // Closing the handle ends whatever transaction the engine had open, so the attached object is
    // marked inactive to match.
    if (m_transaction)
        m_transaction->m_active = false;
    m_api->close_v2(m_db);
    m_db = nullptr;
}

void SqlConnection::execute(const char* sql)
{
    if (api().exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        raiseEngineError();
}

void SqlConnection::raiseEngineError() const
{
    // The message describes the last failure on this handle, so it must be read before any other
    // call on the connection.
    throw SqlError(QString::fromUtf8(api().errmsg(m_db)));
}

// ---- SqlField ----

QString SqlField::asString() const
{
    return m_value.isNull() ? QString() : m_value.toString();
}

int SqlField::asInteger() const
{
    if (m_value.isNull())
        return 0;
    // Integers are checked against 32 bits, so 3000000000 throws ConvertError; text values go
    // through StrToInt, and so do reals, which run stores as text.
    if (m_value.typeId() == QMetaType::LongLong) {
        const qint64 v = m_value.toLongLong();
        if (v < INT32_MIN || v > INT32_MAX)
            throw ConvertError(QStringLiteral("\"%1\" no es un número entero válido.").arg(v));
        return static_cast<int>(v);
    }
    return StrToInt(m_value.toString());
}

// ---- SqlQuery ----

void SqlQuery::clearSql()
{
    // Resets the statement text, the bound values and any result, so the query can be reused for a
    // new statement.
    m_lines.clear();
    m_params.clear();
    m_columns.clear();
    m_rows.clear();
    m_row = 0;
}

void SqlQuery::addSql(const QString& line)
{
    m_lines.append(line);
}

void SqlQuery::bindText(const QString& name, const QString& value)
{
    // A null QString would bind NULL: a text parameter always binds a text.
    m_params.insert(paramKey(name), value.isNull() ? QStringLiteral("") : value);
}

void SqlQuery::bindInteger(const QString& name, qint64 value)
{
    // Stored as qint64 so that run binds it with bind_int64; a value of any other type binds as
    // text.
    m_params.insert(paramKey(name), QVariant::fromValue(value));
}

void SqlQuery::open()
{
    run(true);
}

void SqlQuery::execSql()
{
    run(false);
}

SqlField SqlQuery::fieldByName(const QString& name) const
{
    // Column names were lowered in run, so the lookup ignores case; an unknown name throws before
    // the current row is checked.
    const int col = m_columns.indexOf(paramKey(name));
    if (col < 0)
        throw SqlError(QStringLiteral("Campo no encontrado: \"%1\"").arg(name));
    if (eof())
        throw SqlError(QStringLiteral("No hay un registro actual para leer el campo \"%1\"").arg(name));
    return SqlField(name, m_rows.at(m_row).at(col));
}

void SqlQuery::run(bool wantRows)
{
    // Earlier results are cleared before any check, so a failed run leaves no stale rows.
    m_columns.clear();
    m_rows.clear();
    m_row = 0;
    if (!m_connection || !m_connection->connected())
        throw SqlError(QStringLiteral("La consulta no tiene una conexión abierta."));
    SqlTransaction* transaction = m_connection->transaction();
    // Every query needs an attached transaction, reads included, because run starts it below.
    if (!transaction)
        throw SqlError(QStringLiteral("La conexión no tiene una transacción."));
    const SqliteApi& api = m_connection->api();
    sqlite3* db = m_connection->handle();

    const QByteArray text = sql().toUtf8();
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    // prepare_v2 compiles only the first statement and points tail at the rest of the text.
    if (api.prepare_v2(db, text.constData(), static_cast<int>(text.size()), &stmt, &tail) != SQLITE_OK)
        m_connection->raiseEngineError();
    // Text that holds only blanks or comments prepares to a null statement without an error.
    if (!stmt)
        throw SqlError(QStringLiteral("La sentencia SQL está vacía."));
    // From here on, every exit, thrown or returned, finalizes the statement.
    std::unique_ptr<sqlite3_stmt, decltype(api.finalize)> guard(stmt, api.finalize);
    // One statement per query: whatever follows it must be blank.
    if (!QString::fromUtf8(tail).trimmed().isEmpty())
        throw SqlError(QStringLiteral("La consulta contiene más de una sentencia SQL."));

    const int count = api.bind_parameter_count(stmt);
    QStringList names;
    // Parameters are numbered from 1. A positional "?" has no name and throws; ":id", "@id" and
    // "$id" all reduce to "id" once their first character is dropped.
    for (int i = 1; i <= count; ++i) {
        const char* raw = api.bind_parameter_name(stmt, i); // with its ":" first; null when unnamed
        const QString name = raw ? paramKey(QString::fromUtf8(raw + 1)) : QString();
        const auto it = m_params.constFind(name);
        if (name.isEmpty() || it == m_params.constEnd())
            throw SqlError(QStringLiteral("Falta el valor del parámetro %1")
                               .arg(raw ? QString::fromUtf8(raw) : QStringLiteral("?")));
        int rc;
        if (it->typeId() == QMetaType::LongLong) {
            rc = api.bind_int64(stmt, i, it->toLongLong());
        } else {
            // SQLITE_TRANSIENT makes the engine copy the bytes, so the local QByteArray may go
            // away before step runs.
            const QByteArray utf8 = it->toString().toUtf8();
            rc = api.bind_text(stmt, i, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
        }
        if (rc != SQLITE_OK)
            m_connection->raiseEngineError();
        names.append(name);
    }
    // A value given for a name the statement does not have is a mistake of the caller.
    for (auto it = m_params.constBegin(); it != m_params.constEnd(); ++it) {
        if (!names.contains(it.key()))
            throw SqlError(QStringLiteral("Parámetro no encontrado: \"%1\"").arg(it.key()));
    }

    // The transaction starts only after the statement compiled and bound, so a malformed query
    // never begins one.
    transaction->startIfInactive();

    const int columns = api.column_count(stmt);
    if (wantRows) {
        for (int c = 0; c < columns; ++c)
            m_columns.append(paramKey(QString::fromUtf8(api.column_name(stmt, c))));
    }
    for (;;) {
        const int rc = api.step(stmt);
        if (rc == SQLITE_DONE)
            break;
        // Any other code, such as busy after the timeout or a constraint, throws with the engine's
        // message; the guard finalizes the statement and the transaction is left as it is.
        if (rc != SQLITE_ROW)
            m_connection->raiseEngineError();
        // execSql also steps to the end, discarding rows, so every statement runs to completion.
        if (!wantRows)
            continue;
        QVariantList row;
        row.reserve(columns);
        for (int c = 0; c < columns; ++c) {
            switch (api.column_type(stmt, c)) {
            case SQLITE_NULL:
                row.append(QVariant());
                break;
            case SQLITE_INTEGER:
                row.append(QVariant::fromValue(static_cast<qint64>(api.column_int64(stmt, c))));
                break;
            // A blob is read as UTF-8 text; the explicit length from column_bytes keeps any zero
            // bytes it holds.
            case SQLITE_BLOB: {
                const void* data = api.column_blob(stmt, c);
                row.append(QString::fromUtf8(static_cast<const char*>(data), api.column_bytes(stmt, c)));
                break;
            }
            default: {
                // Text, and a real number in the engine's own text form.
                const unsigned char* data = api.column_text(stmt, c);
                // column_text is called before column_bytes so that the count is the length of the
                // UTF-8 text; a real such as 1.5 arrives here as the string "1.5".
                row.append(QString::fromUtf8(reinterpret_cast<const char*>(data), api.column_bytes(stmt, c)));
                break;
            }
            }
        }
        m_rows.append(row);
    }
}
