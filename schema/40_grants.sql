-- What a station may do. Stations log in with an account of their own (password,
-- scram-sha-256) that is a member of tavro_user and so holds exactly the rights below: it reads
-- the plant's tables and writes only what the station's cycle, its label jobs and its dialogs
-- write. Everything else (layouts and their SQL, lines, users, companies, parameters) is kept
-- by the ERP's own accounts. A table added later is readable and not writable until it is
-- listed here. Loading again changes nothing: every write right is revoked and granted anew in
-- the same transaction.

-- No one else reaches the plant schemas.
REVOKE ALL ON SCHEMA tavro FROM PUBLIC;

GRANT USAGE ON SCHEMA
  tavro, tavro_pcp, tavro_ven, tavro_fis, tavro_mat, tavro_pec,
  pkg_tavro, pkg_erro, pkg_inconsistencia_contabil, pkg_layout_exp, pkg_parametro_balanca_item,
  pkg_linha_producao, pkg_historico_horas_tabela_pcp, pkg_lote_entrada, pkg_conta_corrente_lote,
  pkg_lote_separacao
TO tavro_user;

-- Reading: every plant table.
GRANT SELECT ON ALL TABLES IN SCHEMA tavro, tavro_pcp, tavro_ven, tavro_fis, tavro_mat, tavro_pec
TO tavro_user;

-- Writing: nothing but the list below.
REVOKE INSERT, UPDATE, DELETE, TRUNCATE, REFERENCES, TRIGGER
  ON ALL TABLES IN SCHEMA tavro, tavro_pcp, tavro_ven, tavro_fis, tavro_mat, tavro_pec
FROM tavro_user;
REVOKE ALL ON ALL SEQUENCES IN SCHEMA tavro, tavro_pcp, tavro_ven, tavro_fis, tavro_mat, tavro_pec
FROM tavro_user;

-- Per-session rows (host parameters, key lists, accounting inconsistencies): each session
-- reads, writes and deletes only its own (the policies below).
GRANT INSERT, DELETE ON tavro.tavro_session TO tavro_user;
GRANT INSERT, DELETE ON tavro.clausula_in TO tavro_user;
GRANT INSERT, DELETE ON tavro_fis.inconsistencia_contabilizacao TO tavro_user;

-- The cycle: separation batches, the pre-label's weighing, the closing of an order item, the
-- production entry and the cycle log.
GRANT INSERT ON tavro_pcp.lote_separacao TO tavro_user;
GRANT UPDATE (peso_produzido, situacao) ON tavro_pcp.lote_separacao TO tavro_user;
GRANT UPDATE (peso_liquido, tara, pecas, id_lote_separacao, data_criacao, sequencia_etiqueta,
              amostra, amostra_automatica, user_separacao_amostra, data_separacao_amostra,
              ultima_etiqueta_lote, id_tabela_pcp)
  ON tavro_pcp.pre_etiqueta TO tavro_user;
GRANT UPDATE (situacao) ON tavro_pcp.item_tabela_pcp TO tavro_user;
GRANT INSERT ON tavro_pcp.producao_automatica TO tavro_user;

-- Label jobs: the entry and its companions, second copies, shelves, slaughter-lot shares and
-- slaughter records, and their cancellation. The cancellation trigger releases the entry's
-- companions as the owner, so the log's pointer and the slaughter-lot shares need no delete or
-- update right here. Which rows: schema/45_direitos_linha.sql.
GRANT INSERT, DELETE ON tavro_pcp.lote_entrada TO tavro_user;
GRANT UPDATE (segunda_via, reprocessamento, cancelado) ON tavro_pcp.lote_entrada TO tavro_user;
GRANT INSERT ON tavro_pcp.segunda_via TO tavro_user;
GRANT INSERT, DELETE ON tavro_pcp.conta_corrente_lote TO tavro_user;
GRANT UPDATE (id_lote_entrada) ON tavro_pcp.etiqueta_interna TO tavro_user;
GRANT UPDATE (id_lote_entrada) ON tavro_pcp.item_prateleira TO tavro_user;
GRANT INSERT ON tavro_pcp.lote_entrada_lote_abate TO tavro_user;
GRANT UPDATE (quantidade_peca) ON tavro_pcp.lote_entrada_lote_abate TO tavro_user;
GRANT UPDATE (imprimiu, segunda_via, usuario_segunda_via) ON tavro_pec.registro_abate TO tavro_user;

-- Stamps: a layout's date of use, the serial port a scale was found on.
GRANT UPDATE (data_utilizacao) ON tavro_ven.layout_exp TO tavro_user;
GRANT UPDATE (porta) ON tavro_pcp.parametro_balanca_item TO tavro_user;

-- The sequences the station draws from.
GRANT USAGE, SELECT ON SEQUENCE
  tavro_pcp.sq_producao_automatica, tavro_pcp.sq_lote_entrada, tavro_pcp.sq_numero_caixa,
  tavro_pcp.sq_lote_separacao, tavro_pcp.sq_lote_entrada_lote_abate, tavro_pcp.sq_conta_corrente_lote
TO tavro_user;

-- The host package functions and the plant schemas' own functions.
GRANT EXECUTE ON ALL FUNCTIONS IN SCHEMA
  tavro, tavro_pcp, tavro_ven, tavro_fis, tavro_mat, tavro_pec,
  pkg_tavro, pkg_erro, pkg_inconsistencia_contabil, pkg_layout_exp, pkg_parametro_balanca_item,
  pkg_linha_producao, pkg_historico_horas_tabela_pcp, pkg_lote_entrada, pkg_conta_corrente_lote,
  pkg_lote_separacao
TO tavro_user;

-- Row-level security of the per-session tables: a row belongs to the backend that wrote it.
-- The table owner (the loader) is not subject to it.
ALTER TABLE tavro.tavro_session ENABLE ROW LEVEL SECURITY;
ALTER TABLE tavro.clausula_in ENABLE ROW LEVEL SECURITY;
ALTER TABLE tavro_fis.inconsistencia_contabilizacao ENABLE ROW LEVEL SECURITY;
DROP POLICY IF EXISTS sessao_propria ON tavro.tavro_session;
CREATE POLICY sessao_propria ON tavro.tavro_session TO tavro_user
  USING (sessao = pg_backend_pid()) WITH CHECK (sessao = pg_backend_pid());
DROP POLICY IF EXISTS sessao_propria ON tavro.clausula_in;
CREATE POLICY sessao_propria ON tavro.clausula_in TO tavro_user
  USING (sessao = pg_backend_pid()) WITH CHECK (sessao = pg_backend_pid());
DROP POLICY IF EXISTS sessao_propria ON tavro_fis.inconsistencia_contabilizacao;
CREATE POLICY sessao_propria ON tavro_fis.inconsistencia_contabilizacao TO tavro_user
  USING (sessao = pg_backend_pid()) WITH CHECK (sessao = pg_backend_pid());
