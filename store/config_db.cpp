/*
 * Runs every operation of TConfigDB through RunStatement. RunStatement gives each call a fresh
 * TDBConexion and a query bound to it, and catches any exception, turning it into the caller's
 * message and a rollback. Each operation's lambda sets its SQL with SetStatement, binds values,
 * runs the statement and commits by itself. The writes that carry encrypted secrets first call
 * AccountStillHas in the same transaction and stop there when it refuses. Profile rows are bound
 * from name=value lines through the kProfileParams table and read back through the kLoadedColumns
 * list.
 */
#include "config_db.h"

#include "conexion.h"
#include "convert.h"
#include "exceptiontext.h"
#include "namevalue.h"
#include "strutil.h"

#include <functional>

namespace
{

// Set only when Connect returns false; if writing ErrConnect.log fails instead, that exception
// reaches RunStatement's catch and the message becomes kErrorPrefix with its text.
const QString kConnectError = QStringLiteral("Error conectando a la base datos.");
const QString kErrorPrefix = QStringLiteral("Ha ocurrido un error: ");
const QString kPasswordChanged = QStringLiteral("Contraseña actualizada correctamente.");
const QString kProfileUpdated = QStringLiteral("Perfil actualizado correctamente.");
const QString kNoSuchUser = QStringLiteral("El usuario indicado no existe en la base de datos.");
const QString kPasswordChangedElsewhere =
    QStringLiteral("La clave de acceso de este usuario fue cambiada en otra sesión del programa; no se "
                   "guardó ningún cambio.\r\nCierre la sesión e ingrese con la clave vigente.");

// Writes put the engine's text on a line of its own; reads run it on.
enum class ErrorForm { Short, Long };

// A write begins by taking the write lock, waiting for it while another connection holds it. A
// transaction begun as a read and then writing would ask for the lock only at its first write,
// holding its read lock, and the engine refuses that at once rather than wait (two such readers
// would wait for each other forever): two copies saving together would fail.
enum class Access { Read, Write };

// Every statement runs the same way: a connection of its own, the body (statement, parameters,
// run, read, commit), and on any exception the error message and a rollback. A rollback that
// itself fails is not caught. The result is `failure` unless the body returned, commit included.
template <typename T>
T RunStatement(QString& message, ErrorForm form, Access access, T failure,
               const std::function<T(SqlQuery&, TDBConexion&)>& body)
{
    // Starts as the failure value because a false Connect raises nothing, so the body never runs
    // to set it.
    T result = failure;
    // Declared before the query so that it is destroyed after it: locals go in reverse order, and
    // the query points at this connection.
    TDBConexion conexion;
    SqlQuery query; // freed before the connection
    try {
        if (!conexion.Connect()) {
            message = kConnectError;
        } else {
            // Taken before the body's first statement, so a write that must wait does so before it
            // reads anything it relies on, such as the hash AccountStillHas compares.
            if (access == Access::Write)
                conexion.FTransaction.startForWrite();
            query.setConnection(&conexion.FConnection);
            // RunStatement never commits: the body must commit by itself, and whatever it returns
            // is passed on as is.
            result = body(query, conexion);
        }
    } catch (...) {
        // With Long the text reads "Ha ocurrido un error: ", a line break, then the engine's text;
        // with Short the text follows on the same line.
        message = kErrorPrefix + (form == ErrorForm::Long ? QStringLiteral("\r\n") : QString()) +
                  CurrentExceptionMessage();
        conexion.FTransaction.rollback();
        result = failure;
    }
    return result;
}

// Replaces the query's SQL, so one query object serves each statement of an operation in turn;
// adjacent literals with no comma between them form one line.
void SetStatement(SqlQuery& query, std::initializer_list<const char*> lines)
{
    query.clearSql();
    for (const char* line : lines)
        query.addSql(QString::fromUtf8(line));
}

// The first statement of a write that stores secrets encrypted under the caller's password: true
// while the account still stores the hash the caller knows. Otherwise the message says why and
// the transaction ends; the write stores nothing.
bool AccountStillHas(SqlQuery& query, TDBConexion& conexion, int codUsuario, const QString& passwordHash,
                     QString& message)
{
    // Read inside the write transaction, so the stored hash cannot change between this check and
    // the commit that follows it.
    SetStatement(query, {"SELECT clave FROM usuarios WHERE cod_usuario=:CODU;"});
    query.bindInteger(QStringLiteral("CODU"), codUsuario);
    query.open();
    const bool found = !query.eof();
    if (found && query.fieldByName(QStringLiteral("clave")).asString() == passwordHash)
        return true;
    // Rolled back here because a false return raises nothing, so RunStatement's catch would never
    // end the transaction.
    conexion.FTransaction.rollback();
    message = found ? kPasswordChangedElsewhere : kNoSuchUser;
    return false;
}

// The profile columns, their parameters and how each is bound, in binding order.
struct ProfileParam {
    // The parameter's name as it follows the colon in the SQL, e.g. METH for :METH.
    const char* param;
    // The name=value line in the record that supplies the value.
    const char* key;
    // True binds StrToInt of the text; false binds the text unchanged.
    bool integer;
};
// InsertProfile and UpdateProfileRow both use all twenty parameters, so a new column needs an
// entry here and a place in both statements.
const ProfileParam kProfileParams[] = {
    {"CODU", "cod_usuario", true},  {"METH", "metodo_firma", false}, {"VISI", "visible", true},
    {"REAS", "reason", false},      {"LOCT", "location", false},     {"CLEV", "certlevel", false},
    {"SFLD", "sigfield", false},    {"PKCS", "pkcs11path", false},   {"KSTR", "keystorepath", false},
    {"SIMG", "signimage", false},   {"APIK", "apitokenkey", false},  {"SKEY", "secretkey", false},
    {"AURL", "apiurl", false},      {"PURP", "purpose", false},      {"ENTI", "entity", false},
    {"OSIG", "open_signed", false}, {"OFOL", "open_folder", false},  {"ADQR", "add_qr", false},
    {"QURL", "qr_url", false},      {"DURL", "url_descr", false},
};

void BindProfile(SqlQuery& query, const QStringList& values)
{
    for (const ProfileParam& p : kProfileParams) {
        const QString name = QString::fromLatin1(p.param);
        const QString value = NvGet(values, QString::fromLatin1(p.key));
        // Only cod_usuario and visible go in as integers; every other column, the flags included,
        // is stored as the given text.
        if (p.integer)
            query.bindInteger(name, StrToInt(value));
        else
            query.bindText(name, value);
    }
}

// The account whose row a profile record writes.
int ProfileOwner(const QStringList& values)
{
    // Taken from the record itself, so the account that AccountStillHas checks is the one whose
    // row the write touches.
    return StrToInt(NvGet(values, QStringLiteral("cod_usuario")));
}

void InsertProfile(SqlQuery& query, const QStringList& values)
{
    // The column list and the VALUES list must keep the same order, pair by pair.
    SetStatement(
        query, {"INSERT INTO perfiles(cod_usuario, metodo_firma, visible, reason, location,",
                "certlevel, sigfield, pkcs11path, keystorepath, signimage, apitokenkey,",
                "secretkey, apiurl, purpose, entity, open_signed, open_folder, add_qr, qr_url, url_descr) "
                "VALUES(:CODU, :METH, :VISI, :REAS, :LOCT,",
                ":CLEV, :SFLD, :PKCS, :KSTR, :SIMG, :APIK, :SKEY, :AURL, :PURP, :ENTI, :OSIG, :OFOL, :ADQR, "
                ":QURL, :DURL);"});
    BindProfile(query, values);
    query.execSql();
}

void UpdateProfileRow(SqlQuery& query, const QStringList& values)
{
    // Sets every column but cod_usuario on each row of the account; :CODU only selects the rows.
    SetStatement(query, {"UPDATE perfiles SET metodo_firma=:METH, visible=:VISI, reason=:REAS, "
                         "location=:LOCT, certlevel=:CLEV,",
                         "sigfield=:SFLD, pkcs11path=:PKCS, keystorepath=:KSTR, signimage=:SIMG, "
                         "apitokenkey=:APIK, secretkey=:SKEY,",
                         "apiurl=:AURL, purpose=:PURP, entity=:ENTI, open_signed=:OSIG, "
                         "open_folder=:OFOL, add_qr=:ADQR, qr_url=:QURL,",
                         "url_descr=:DURL WHERE cod_usuario=:CODU;"});
    BindProfile(query, values);
    query.execSql();
}

bool HasProfile(SqlQuery& query, int codUsuario)
{
    // Leaves the transaction open; each caller commits after it.
    SetStatement(query, {"SELECT cod_perfil FROM perfiles WHERE cod_usuario=:CODU;"});
    query.bindInteger(QStringLiteral("CODU"), codUsuario);
    query.open();
    return !query.eof();
}

const QString kProfileCreated = QStringLiteral("Perfil creado correctamente.");

// The columns the profile load hands back, after "rut", in this order.
const char* const kLoadedColumns[] = {
    "metodo_firma", "visible",     "reason",      "location",  "certlevel", "sigfield", "pkcs11path",
    "keystorepath", "signimage",   "apitokenkey", "secretkey", "apiurl",    "purpose",  "entity",
    "open_signed",  "open_folder", "add_qr",      "qr_url",    "url_descr",
};

} // namespace

TConfigDB::TConfigDB() = default;
TConfigDB::~TConfigDB() = default;

void TConfigDB::SetValues(const QStringList& values)
{
    FValues = values;
}

void TConfigDB::SetCodUsuario(int value)
{
    FCodUsuario = value;
}

// ---- Accounts ----

bool TConfigDB::CreateUser()
{
    FMessage.clear();
    return RunStatement<bool>(
        FMessage, ErrorForm::Long, Access::Write, false, [this](SqlQuery& query, TDBConexion& conexion) {
            // RETURNING hands back the new cod_usuario as a result row, so the statement is opened
            // as a query instead of executed.
            SetStatement(query, {"INSERT INTO usuarios(rut, dv, nombres, usuario, clave)",
                                 "VALUES(:RUT, :DV, :NOMB, :USER, :PASS) RETURNING cod_usuario;"});
            query.bindText(QStringLiteral("RUT"), NvGet(FValues, QStringLiteral("rut")));
            query.bindText(QStringLiteral("DV"), NvGet(FValues, QStringLiteral("dv")));
            query.bindText(QStringLiteral("NOMB"), NvGet(FValues, QStringLiteral("nombres")));
            // Stored in normalized form, the form GetPasswordHash and GetUserId look names up by,
            // while the closing message shows the name as typed.
            query.bindText(QStringLiteral("USER"),
                           NormalizedUserName(NvGet(FValues, QStringLiteral("usuario"))));
            query.bindText(QStringLiteral("PASS"), NvGet(FValues, QStringLiteral("clave")));
            query.open();
            const int id = query.fieldByName(QStringLiteral("cod_usuario")).asInteger();
            conexion.FTransaction.commit();
            // Only once the row is stored: the field names an account that exists.
            SetCodUsuario(id);
            FMessage = QStringLiteral("Usuario: ") + NvGet(FValues, QStringLiteral("usuario")) +
                       QStringLiteral(", creado correctamente.");
            return true;
        });
}

bool TConfigDB::GetPasswordHash(const QString& userName, QString& hash, QString& message)
{
    // Cleared first so that a failed or empty lookup leaves no earlier hash behind.
    hash.clear();
    message.clear();
    return RunStatement<bool>(message, ErrorForm::Short, Access::Read, false,
                              [&](SqlQuery& query, TDBConexion& conexion) {
                                  SetStatement(query, {"SELECT clave FROM usuarios WHERE usuario=:USER;"});
                                  query.bindText(QStringLiteral("USER"), NormalizedUserName(userName));
                                  query.open();
                                  const bool found = !query.eof();
                                  if (found)
                                      hash = query.fieldByName(QStringLiteral("clave")).asString();
                                  // Even a read commits, which ends its transaction before the
                                  // connection is freed.
                                  conexion.FTransaction.commit();
                                  if (!found)
                                      message = kNoSuchUser;
                                  return found;
                              });
}

bool TConfigDB::ChangePassword(int codUsuario, const QString& hash, QString& message)
{
    message.clear();
    return RunStatement<bool>(
        message, ErrorForm::Short, Access::Write, false, [&](SqlQuery& query, TDBConexion& conexion) {
            // Changes the hash only: the profile secrets stay as stored, and no known hash is
            // compared.
            SetStatement(query, {"UPDATE usuarios SET clave=:PASS WHERE cod_usuario=:CODU;"});
            query.bindInteger(QStringLiteral("CODU"), codUsuario);
            query.bindText(QStringLiteral("PASS"), hash);
            query.execSql();
            conexion.FTransaction.commit();
            message = kPasswordChanged;
            return true;
        });
}

bool TConfigDB::ChangePasswordAndSecrets(int codUsuario, const QString& knownHash, const QString& newHash,
                                         const std::function<QString(const QString&)>& rewrite,
                                         QString& message)
{
    message.clear();
    // The profile line goes to FMessage, apart from `message`; on any failure it stays empty.
    FMessage.clear();
    return RunStatement<bool>(
        message, ErrorForm::Short, Access::Write, false, [&](SqlQuery& query, TDBConexion& conexion) {
            // An id that names no account must not report a change that did not happen either.
            if (!AccountStillHas(query, conexion, codUsuario, knownHash, message))
                return false;
            // Stored before the secrets, but nothing holds until the final commit, so a rewrite
            // that throws undoes this too.
            SetStatement(query, {"UPDATE usuarios SET clave=:PASS WHERE cod_usuario=:CODU;"});
            query.bindInteger(QStringLiteral("CODU"), codUsuario);
            query.bindText(QStringLiteral("PASS"), newHash);
            query.execSql();

            // Every row of the user: each holds its own encrypted texts.
            SetStatement(query, {"SELECT cod_perfil, apitokenkey, secretkey, apiurl FROM perfiles",
                                 "WHERE cod_usuario=:CODU;"});
            query.bindInteger(QStringLiteral("CODU"), codUsuario);
            query.open();
            struct Row {
                int codPerfil;
                QString apiTokenKey, secretKey, apiUrl;
            };
            // All rows are read and rewritten before any UPDATE runs, because the UPDATEs reuse
            // this same query and replace its SQL.
            QList<Row> rows;
            for (; !query.eof(); query.next()) {
                auto column = [&query](const char* name) {
                    return query.fieldByName(QString::fromLatin1(name)).asString();
                };
                // `rewrite` runs here, inside the transaction and under the write lock; a braced
                // list evaluates the three columns left to right.
                rows.append({query.fieldByName(QStringLiteral("cod_perfil")).asInteger(),
                             rewrite(column("apitokenkey")), rewrite(column("secretkey")),
                             rewrite(column("apiurl"))});
            }
            // An account without profile rows skips this loop, and the password change still
            // commits.
            for (const Row& row : rows) {
                SetStatement(query, {"UPDATE perfiles SET apitokenkey=:APIK, secretkey=:SKEY, apiurl=:AURL",
                                     "WHERE cod_perfil=:CODP;"});
                query.bindInteger(QStringLiteral("CODP"), row.codPerfil);
                query.bindText(QStringLiteral("APIK"), row.apiTokenKey);
                query.bindText(QStringLiteral("SKEY"), row.secretKey);
                query.bindText(QStringLiteral("AURL"), row.apiUrl);
                query.execSql();
            }

            conexion.FTransaction.commit();
            message = kPasswordChanged;
            if (!rows.isEmpty())
                FMessage = kProfileUpdated;
            return true;
        });
}

int TConfigDB::GetUserId(const QString& userName)
{
    // A missing user and a failed lookup both give 0; only a failure writes FMessage, which is not
    // cleared beforehand.
    return RunStatement<int>(
        FMessage, ErrorForm::Short, Access::Read, 0, [&](SqlQuery& query, TDBConexion& conexion) {
            SetStatement(query, {"SELECT cod_usuario FROM usuarios WHERE usuario=:USER;"});
            query.bindText(QStringLiteral("USER"), NormalizedUserName(userName));
            query.open();
            const int id = query.eof() ? 0 : query.fieldByName(QStringLiteral("cod_usuario")).asInteger();
            conexion.FTransaction.commit();
            return id;
        });
}

// ---- Profiles ----

bool TConfigDB::CreateProfile(const QString& knownHash)
{
    FMessage.clear();
    return RunStatement<bool>(
        FMessage, ErrorForm::Long, Access::Write, false, [&](SqlQuery& query, TDBConexion& conexion) {
            // Once the unique index perfiles_un_usuario exists, an account that already has a row
            // makes the INSERT raise, and the error comes back in Long form.
            if (!AccountStillHas(query, conexion, ProfileOwner(FValues), knownHash, FMessage))
                return false;
            InsertProfile(query, FValues);
            conexion.FTransaction.commit();
            FMessage = kProfileCreated;
            return true;
        });
}

bool TConfigDB::UpdateProfile(const QString& knownHash)
{
    FMessage.clear();
    return RunStatement<bool>(
        FMessage, ErrorForm::Long, Access::Write, false, [&](SqlQuery& query, TDBConexion& conexion) {
            if (!AccountStillHas(query, conexion, ProfileOwner(FValues), knownHash, FMessage))
                return false;
            // Writes whatever rows the account has; SaveProfile is the operation that creates one
            // when there is none.
            UpdateProfileRow(query, FValues);
            conexion.FTransaction.commit();
            FMessage = kProfileUpdated;
            return true;
        });
}

bool TConfigDB::SaveProfile(const QString& knownHash)
{
    FMessage.clear();
    return RunStatement<bool>(FMessage, ErrorForm::Long, Access::Write, false,
                              [&](SqlQuery& query, TDBConexion& conexion) {
                                  const int owner = ProfileOwner(FValues);
                                  if (!AccountStillHas(query, conexion, owner, knownHash, FMessage))
                                      return false;
                                  // Looked for under the write lock: no other copy can add the row meanwhile.
                                  const bool exists = HasProfile(query, owner);
                                  if (exists)
                                      UpdateProfileRow(query, FValues);
                                  else
                                      InsertProfile(query, FValues);
                                  conexion.FTransaction.commit();
                                  FMessage = exists ? kProfileUpdated : kProfileCreated;
                                  return true;
                              });
}

bool TConfigDB::ProfileExists(int codUsuario)
{
    FMessage.clear();
    return RunStatement<bool>(FMessage, ErrorForm::Short, Access::Read, false,
                              [&](SqlQuery& query, TDBConexion& conexion) {
                                  // HasProfile leaves the transaction open; this commit ends it
                                  // before the message is set.
                                  const bool found = HasProfile(query, codUsuario);
                                  conexion.FTransaction.commit();
                                  FMessage = found ? QStringLiteral("El perfil de usuario existe.")
                                                   : QStringLiteral("El perfil de usuario no existe.");
                                  return found;
                              });
}

bool TConfigDB::LoadProfile(int codUsuario, QString& passwordHash)
{
    FMessage.clear();
    passwordHash.clear();
    return RunStatement<bool>(
        FMessage, ErrorForm::Short, Access::Read, false, [&](SqlQuery& query, TDBConexion& conexion) {
            // The join brings rut, dv and clave from the same read as the profile; when one
            // account has several rows, ORDER BY and LIMIT take the one with the lowest
            // cod_perfil.
            SetStatement(query, {"SELECT * FROM perfiles INNER JOIN usuarios USING(cod_usuario)",
                                 "WHERE cod_usuario=:CODU ORDER BY cod_perfil LIMIT 1;"});
            query.bindInteger(QStringLiteral("CODU"), codUsuario);
            query.open();
            const bool found = !query.eof();
            if (found) {
                // Example: rut 12345678 and dv 9 become the line rut=12345678-9; dv gets no line
                // of its own.
                NvSet(FValues, QStringLiteral("rut"),
                      query.fieldByName(QStringLiteral("rut")).asString() + QLatin1Char('-') +
                          query.fieldByName(QStringLiteral("dv")).asString());
                // Only these columns are set here; cod_usuario and any other line of FValues are
                // not touched.
                for (const char* column : kLoadedColumns) {
                    const QString name = QString::fromLatin1(column);
                    NvSet(FValues, name, query.fieldByName(name).asString());
                }
                // Read with the profile, so that a caller can tell whether its password still
                // opens the secrets of this very row.
                passwordHash = query.fieldByName(QStringLiteral("clave")).asString();
            }
            conexion.FTransaction.commit();
            // A missing profile raises nothing: the result is false, FValues is left unchanged and
            // passwordHash stays empty.
            if (!found)
                FMessage = QStringLiteral(
                    "No existe un perfil de configuración para el usuario actual, deberá crear uno.");
            return found;
        });
}

bool TConfigDB::KeepOneProfilePerAccount()
{
    FMessage.clear();
    return RunStatement<bool>(
        FMessage, ErrorForm::Short, Access::Write, false, [&](SqlQuery& query, TDBConexion& conexion) {
            // Run as a write so that the check and the cleanup happen under one lock: two copies
            // starting together clean up only once. The unique index this operation creates marks
            // the work as done.
            SetStatement(
                query, {"SELECT name FROM sqlite_master WHERE type='index' AND name='perfiles_un_usuario';"});
            query.open();
            const bool done = !query.eof();
            if (!done) {
                // The newest row is the one the account's last save wrote.
                SetStatement(query, {"DELETE FROM perfiles WHERE cod_perfil NOT IN",
                                     "(SELECT MAX(cod_perfil) FROM perfiles GROUP BY cod_usuario);"});
                // Example: rows 3, 7 and 9 of one account and row 4 of another leave 9 and 4.
                query.execSql();
                // The unique index that replaces it is created only after the duplicates are gone,
                // since it could not be built while one account still had two rows.
                SetStatement(query, {"DROP INDEX IF EXISTS perfiles_cod_usuario;"});
                query.execSql();
                SetStatement(query, {"CREATE UNIQUE INDEX perfiles_un_usuario ON perfiles(cod_usuario);"});
                query.execSql();
            }
            // Commits even when there was nothing to do; on success FMessage stays empty.
            conexion.FTransaction.commit();
            return true;
        });
}
