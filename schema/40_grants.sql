-- Privileges of the application role. Stations log in with a role of their own that is a
-- member of tavro_user and work after SET ROLE tavro_user, so everything the station and the
-- host packages touch is granted here. Granting again changes nothing.

-- Every schema of the plant database and of the host packages.
GRANT USAGE ON SCHEMA
  tavro, tavro_pcp, tavro_ven, tavro_fis, tavro_mat, tavro_pec,
  pkg_tavro, pkg_erro, pkg_inconsistencia_contabil, pkg_layout_exp, pkg_parametro_balanca_item,
  pkg_linha_producao, pkg_historico_horas_tabela_pcp, pkg_lote_entrada, pkg_conta_corrente_lote,
  pkg_lote_separacao
TO tavro_user;

-- Row access to every plant table. The role password table is left out: only the password
-- check function (running as its owner) may read it.
DO $$
DECLARE
  t record;
BEGIN
  FOR t IN
    SELECT n.nspname, c.relname
      FROM pg_class c
      JOIN pg_namespace n ON n.oid = c.relnamespace
     WHERE c.relkind IN ('r', 'p', 'v')
       AND n.nspname IN ('tavro', 'tavro_pcp', 'tavro_ven', 'tavro_fis', 'tavro_mat', 'tavro_pec')
       AND NOT (n.nspname = 'tavro' AND c.relname = 'senha_papel')
     ORDER BY 1, 2
  LOOP
    EXECUTE format('GRANT SELECT, INSERT, UPDATE, DELETE ON TABLE %I.%I TO tavro_user', t.nspname, t.relname);
  END LOOP;
END
$$;

-- nextval() on every sequence, identity columns' sequences included.
GRANT USAGE, SELECT ON ALL SEQUENCES IN SCHEMA
  tavro, tavro_pcp, tavro_ven, tavro_fis, tavro_mat, tavro_pec
TO tavro_user;

-- The host package functions and the plant schemas' own functions.
GRANT EXECUTE ON ALL FUNCTIONS IN SCHEMA
  tavro, tavro_pcp, tavro_ven, tavro_fis, tavro_mat, tavro_pec,
  pkg_tavro, pkg_erro, pkg_inconsistencia_contabil, pkg_layout_exp, pkg_parametro_balanca_item,
  pkg_linha_producao, pkg_historico_horas_tabela_pcp, pkg_lote_entrada, pkg_conta_corrente_lote,
  pkg_lote_separacao
TO tavro_user;
