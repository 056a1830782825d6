-- Schemas, the application role and its password check.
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

-- The application role. Stations log in with their own (NOINHERIT) login role and only reach
-- the production schemas after enabling this one with its password.
DO $$
BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'tavro_user') THEN
    CREATE ROLE tavro_user NOLOGIN;
  END IF;
END
$$;

-- PostgreSQL roles carry no password of their own for SET ROLE, so the role password is checked
-- here. Only a salted SHA-256 is kept (salt = role name), and no client role can read it.
CREATE TABLE IF NOT EXISTS tavro.senha_papel (
  papel      name        PRIMARY KEY,
  hash_senha varchar(64) NOT NULL
);
REVOKE ALL ON tavro.senha_papel FROM PUBLIC;

-- Raises when the role is missing or the password does not match; says nothing about which
-- part of the password was wrong and never echoes it.
CREATE OR REPLACE FUNCTION tavro.verifica_senha_papel(p_papel text, p_senha text)
RETURNS void
LANGUAGE plpgsql
SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
  v_hash varchar(64);
BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = lower(p_papel)) THEN
    RAISE EXCEPTION 'role "%" does not exist', lower(p_papel) USING ERRCODE = '42704';
  END IF;
  SELECT hash_senha INTO v_hash FROM tavro.senha_papel WHERE papel = lower(p_papel);
  IF v_hash IS NULL
     OR v_hash <> encode(sha256(convert_to(lower(p_papel) || coalesce(p_senha, ''), 'UTF8')), 'hex') THEN
    RAISE EXCEPTION 'invalid password for role "%"', lower(p_papel) USING ERRCODE = '28P01';
  END IF;
END
$$;
-- Called by the login role before it may enable the application role.
GRANT USAGE ON SCHEMA tavro TO PUBLIC;
GRANT EXECUTE ON FUNCTION tavro.verifica_senha_papel(text, text) TO PUBLIC;
