-- Schemas and the application role.
-- Loaded first; every statement is idempotent so the whole schema can be loaded again.

CREATE SCHEMA IF NOT EXISTS tavro;
CREATE SCHEMA IF NOT EXISTS tavro_pcp;
CREATE SCHEMA IF NOT EXISTS tavro_ven;
CREATE SCHEMA IF NOT EXISTS tavro_fis;
CREATE SCHEMA IF NOT EXISTS tavro_mat;
CREATE SCHEMA IF NOT EXISTS tavro_pec;

-- One schema per host package: package functions are called as <package>.<function>(...)
-- and package variables live in session settings named <package>.<variable>.
CREATE SCHEMA IF NOT EXISTS pkg_tavro;
CREATE SCHEMA IF NOT EXISTS pkg_erro;
CREATE SCHEMA IF NOT EXISTS pkg_inconsistencia_contabil;
CREATE SCHEMA IF NOT EXISTS pkg_layout_exp;
CREATE SCHEMA IF NOT EXISTS pkg_parametro_balanca_item;
CREATE SCHEMA IF NOT EXISTS pkg_linha_producao;
CREATE SCHEMA IF NOT EXISTS pkg_historico_horas_tabela_pcp;
CREATE SCHEMA IF NOT EXISTS pkg_lote_entrada;
CREATE SCHEMA IF NOT EXISTS pkg_conta_corrente_lote;
CREATE SCHEMA IF NOT EXISTS pkg_lote_separacao;

-- The application role. Stations log in with their own login account, which authenticates with
-- its password (scram-sha-256) and holds the rights of this role through its membership.
DO $$
BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'tavro_user') THEN
    CREATE ROLE tavro_user NOLOGIN;
  END IF;
END
$$;

-- A role password checked by a function refused nothing (membership alone allowed SET ROLE):
-- databases loaded before keep no trace of it.
DROP FUNCTION IF EXISTS tavro.verifica_senha_papel(text, text);
DROP TABLE IF EXISTS tavro.senha_papel;
