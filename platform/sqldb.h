#pragma once
// A thin SQL layer over SQLite: a connection, its transaction and a query with named parameters
// and fields read by name. The engine is not linked in: each connection loads it at open time
// from the library file it is given (the installation ships its own copy), so every entry point
// is looked up at run time. Every failure is raised as SqlError carrying the engine's or the
// loader's message.
//
// Use: a transaction and a connection bound to it, the connection opened, a query attached to
// the connection; running a statement begins the transaction when none is active, and the
// caller commits or rolls it back. Objects are freed query first, then connection, then
// transaction.

#include "errors.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

struct sqlite3;
struct SqliteApi;

class SqlError : public PlumarkError
{
public:
    using PlumarkError::PlumarkError;
};

class SqlConnection;

class SqlTransaction
{
public:
    SqlTransaction() = default;
    ~SqlTransaction();
    SqlTransaction(const SqlTransaction&) = delete;
    SqlTransaction& operator=(const SqlTransaction&) = delete;

    bool active() const { return m_active; }
    // Begins a transaction unless one is active (the queries call this before they run). It
    // takes no lock until its first statement.
    void startIfInactive();
    // Begins a transaction that will write, holding the write lock from the start: it waits
    // (the connection's busy time) while another connection writes. One begun by
    // startIfInactive asks for that lock only at its first write, and the engine then fails it
    // at once when another connection holds the lock. An active transaction is an error.
    void startForWrite();
    // Both do nothing when no transaction is active.
    void commit();
    void rollback();

private:
    friend class SqlConnection;
    void begin(const char* statement);
    SqlConnection* m_connection = nullptr;
    bool m_active = false;
};

class SqlConnection
{
public:
    SqlConnection() = default;
    ~SqlConnection();
    SqlConnection(const SqlConnection&) = delete;
    SqlConnection& operator=(const SqlConnection&) = delete;

    // The SQLite library file loaded when the connection opens.
    void setLibraryPath(const QString& path) { m_libraryPath = path; }
    QString libraryPath() const { return m_libraryPath; }
    // The database file. It must exist: opening never creates it.
    void setDatabaseName(const QString& path) { m_databaseName = path; }
    QString databaseName() const { return m_databaseName; }
    // "name=value" lines applied as engine settings (PRAGMA) when the connection opens,
    // e.g. "foreign_keys=on".
    QStringList& params() { return m_params; }

    void setTransaction(SqlTransaction* transaction);
    SqlTransaction* transaction() const { return m_transaction; }

    void open();
    // Closes the connection; an active transaction is rolled back by the engine.
    void close();
    bool connected() const { return m_db != nullptr; }

    // For the query and the transaction.
    const SqliteApi& api() const;
    sqlite3* handle() const { return m_db; }
    void execute(const char* sql);
    [[noreturn]] void raiseEngineError() const;

private:
    QString m_libraryPath;
    QString m_databaseName;
    QStringList m_params;
    SqlTransaction* m_transaction = nullptr;
    const SqliteApi* m_api = nullptr;
    sqlite3* m_db = nullptr;
};

// One value read from a row.
class SqlField
{
public:
    SqlField() = default;
    SqlField(QString name, QVariant value) : m_name(std::move(name)), m_value(std::move(value)) {}
    bool isNull() const { return m_value.isNull(); }
    // NULL reads as the empty text, a number as its decimal text.
    QString asString() const;
    // NULL reads as 0; a text must be a decimal integer (ConvertError otherwise).
    int asInteger() const;

private:
    QString m_name;
    QVariant m_value;
};

class SqlQuery
{
public:
    SqlQuery() = default;
    SqlQuery(const SqlQuery&) = delete;
    SqlQuery& operator=(const SqlQuery&) = delete;

    void setConnection(SqlConnection* connection) { m_connection = connection; }

    // The statement text, line by line: its lines joined by line breaks. Clearing it also
    // clears the parameters and the rows.
    void clearSql();
    void addSql(const QString& line);
    QString sql() const { return m_lines.join(QLatin1Char('\n')); }

    // Parameters by name, without the ":" the statement writes before them. Every parameter of
    // the statement must be given a value, and every value must name one of them.
    void bindText(const QString& name, const QString& value);
    void bindInteger(const QString& name, qint64 value);

    // Runs a statement that returns rows; they are all read at once and the first is current.
    void open();
    // Runs a statement that returns no rows.
    void execSql();

    bool eof() const { return m_row >= m_rows.size(); }
    void next() { ++m_row; }
    int rowCount() const { return static_cast<int>(m_rows.size()); }
    // A field of the current row by column name, in any letter case.
    SqlField fieldByName(const QString& name) const;

private:
    void run(bool wantRows);

    SqlConnection* m_connection = nullptr;
    QStringList m_lines;
    QMap<QString, QVariant> m_params;
    QStringList m_columns;
    QList<QVariantList> m_rows;
    int m_row = 0;
};
