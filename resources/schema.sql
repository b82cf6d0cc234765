-- The local store: user accounts and one signing profile per user.
-- The installer creates this database; the program itself creates no schema.

PRAGMA foreign_keys = ON;

CREATE TABLE IF NOT EXISTS usuarios (
    cod_usuario INTEGER PRIMARY KEY,
    rut         TEXT NOT NULL DEFAULT '',
    dv          TEXT NOT NULL DEFAULT '',
    nombres     TEXT NOT NULL DEFAULT '',
    -- The program stores and looks up names in Unicode lower case. NOCASE keeps names that
    -- earlier versions stored with ASCII capitals found, and unique in any letter case.
    usuario     TEXT NOT NULL COLLATE NOCASE UNIQUE,
    clave       TEXT NOT NULL DEFAULT ''
);

CREATE TABLE IF NOT EXISTS perfiles (
    cod_perfil   INTEGER PRIMARY KEY,
    cod_usuario  INTEGER NOT NULL REFERENCES usuarios(cod_usuario),
    metodo_firma TEXT,
    visible      INTEGER,
    reason       TEXT,
    location     TEXT,
    certlevel    TEXT,
    sigfield     TEXT,
    pkcs11path   TEXT,
    keystorepath TEXT,
    signimage    TEXT,
    apitokenkey  TEXT,
    secretkey    TEXT,
    apiurl       TEXT,
    purpose      TEXT,
    entity       TEXT,
    open_signed  TEXT,
    open_folder  TEXT,
    add_qr       TEXT,
    qr_url       TEXT,
    url_descr    TEXT
);

-- One profile per account.
CREATE UNIQUE INDEX IF NOT EXISTS perfiles_un_usuario ON perfiles(cod_usuario);
