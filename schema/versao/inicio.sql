-- Opens an upgrade (psql variables :de, the database's version the upgrade starts from, and
-- :para, the program's): the version table, the upgrade's lock, and the check that the database
-- is still where the upgrade was planned from and not newer than the program.

-- One row per version the database went through: 1 is the first release's schema (the numbered
-- files of this folder), N the file migrations/NNNN_*.sql.
CREATE TABLE IF NOT EXISTS tavro_pcp.versao_esquema (
  versao       integer PRIMARY KEY,
  nome         varchar(200) NOT NULL,
  aplicada_em  timestamp with time zone NOT NULL DEFAULT now(),
  aplicada_por varchar(100) NOT NULL DEFAULT current_user
);
-- a station refuses a database of another version than its own, so it reads this
GRANT SELECT ON tavro_pcp.versao_esquema TO tavro_user;

-- Two upgrades of one database run one after the other, never interleaved.
LOCK TABLE tavro_pcp.versao_esquema IN EXCLUSIVE MODE;

-- A database loaded before versions were recorded holds the first release's schema.
INSERT INTO tavro_pcp.versao_esquema (versao, nome)
SELECT 1, 'primeira versão'
 WHERE NOT EXISTS (SELECT 1 FROM tavro_pcp.versao_esquema);

CREATE FUNCTION pg_temp.confere_versao(de integer, para integer) RETURNS void
LANGUAGE plpgsql AS $$
DECLARE
  atual integer := (SELECT max(versao) FROM tavro_pcp.versao_esquema);
BEGIN
  IF atual > para THEN
    RAISE EXCEPTION 'O banco de dados está na versão % do esquema, mais nova que a versão % deste programa: instale o programa da versão do banco', atual, para;
  END IF;
  IF atual <> de THEN
    RAISE EXCEPTION 'O banco de dados passou da versão % para a % durante a atualização: execute-a de novo', de, atual;
  END IF;
END
$$;
SELECT pg_temp.confere_versao(:'de', :'para') \g /dev/null
