-- Which rows a station may change. The column rights of schema/40_grants.sql say what a station
-- may write; the row-level policies below say where: only on the lines its login runs
-- (tavro_pcp.usuario_linha_producao, usuario = the login) and, for the scale port, only on the
-- workstation that names its login. Stations keep reading every row. What the cycle does beyond
-- its own rows (the guards of schema/35_concorrencia.sql, the cancellation trigger's releases) runs
-- in SECURITY DEFINER routines that act on the entry being written only.
--
-- Accounts that are not stations (the ERP's) are not limited here: the policy "fora_da_estacao"
-- lets them through, and adds nothing for a member of tavro_user. The table owner is not subject
-- to any of it. Loading again changes nothing: every policy is dropped and created anew.

-- A line the session's login runs.
CREATE OR REPLACE FUNCTION tavro_pcp.linha_da_conta(p_id_linha_producao numeric)
RETURNS boolean
LANGUAGE sql
STABLE
AS $$
  SELECT EXISTS (SELECT 1
                   FROM tavro_pcp.usuario_linha_producao u
                  WHERE u.id_linha_producao = p_id_linha_producao
                    AND u.usuario = trim(session_user))
$$;

-- A production entry recorded on a line of the session's login.
CREATE OR REPLACE FUNCTION tavro_pcp.lote_entrada_da_conta(p_id_lote_entrada numeric)
RETURNS boolean
LANGUAGE sql
STABLE
AS $$
  SELECT EXISTS (SELECT 1
                   FROM tavro_pcp.lote_entrada le
                  WHERE le.id_lote_entrada = p_id_lote_entrada
                    AND tavro_pcp.linha_da_conta(le.id_linha_producao))
$$;

-- Whether the current account is not a station (then these policies do not limit it).
CREATE OR REPLACE FUNCTION tavro_pcp.fora_da_estacao()
RETURNS boolean
LANGUAGE sql
STABLE
AS $$
  SELECT NOT pg_has_role(current_user, 'tavro_user', 'MEMBER')
$$;

-- Created after schema/40_grants.sql granted the schema's functions: granted here alike.
GRANT EXECUTE ON FUNCTION tavro_pcp.linha_da_conta(numeric), tavro_pcp.lote_entrada_da_conta(numeric),
  tavro_pcp.fora_da_estacao()
TO tavro_user;

ALTER TABLE tavro_pcp.lote_entrada ENABLE ROW LEVEL SECURITY;
-- Not the cycle log: see its trigger below.
ALTER TABLE tavro_pcp.producao_automatica DISABLE ROW LEVEL SECURITY;
ALTER TABLE tavro_pcp.pre_etiqueta ENABLE ROW LEVEL SECURITY;
ALTER TABLE tavro_pcp.item_tabela_pcp ENABLE ROW LEVEL SECURITY;
ALTER TABLE tavro_pcp.lote_separacao ENABLE ROW LEVEL SECURITY;
ALTER TABLE tavro_pcp.segunda_via ENABLE ROW LEVEL SECURITY;
ALTER TABLE tavro_pcp.conta_corrente_lote ENABLE ROW LEVEL SECURITY;
ALTER TABLE tavro_pcp.lote_entrada_lote_abate ENABLE ROW LEVEL SECURITY;
ALTER TABLE tavro_pcp.etiqueta_interna ENABLE ROW LEVEL SECURITY;
ALTER TABLE tavro_pcp.item_prateleira ENABLE ROW LEVEL SECURITY;
ALTER TABLE tavro_pcp.parametro_balanca_item ENABLE ROW LEVEL SECURITY;

-- Every table above: other accounts as before, stations read every row.
DROP POLICY IF EXISTS fora_da_estacao ON tavro_pcp.lote_entrada;
CREATE POLICY fora_da_estacao ON tavro_pcp.lote_entrada USING ((SELECT tavro_pcp.fora_da_estacao()));
DROP POLICY IF EXISTS leitura ON tavro_pcp.lote_entrada;
CREATE POLICY leitura ON tavro_pcp.lote_entrada FOR SELECT TO tavro_user USING (true);
DROP POLICY IF EXISTS fora_da_estacao ON tavro_pcp.producao_automatica;
DROP POLICY IF EXISTS leitura ON tavro_pcp.producao_automatica;
DROP POLICY IF EXISTS fora_da_estacao ON tavro_pcp.pre_etiqueta;
CREATE POLICY fora_da_estacao ON tavro_pcp.pre_etiqueta USING ((SELECT tavro_pcp.fora_da_estacao()));
DROP POLICY IF EXISTS leitura ON tavro_pcp.pre_etiqueta;
CREATE POLICY leitura ON tavro_pcp.pre_etiqueta FOR SELECT TO tavro_user USING (true);
DROP POLICY IF EXISTS fora_da_estacao ON tavro_pcp.item_tabela_pcp;
CREATE POLICY fora_da_estacao ON tavro_pcp.item_tabela_pcp USING ((SELECT tavro_pcp.fora_da_estacao()));
DROP POLICY IF EXISTS leitura ON tavro_pcp.item_tabela_pcp;
CREATE POLICY leitura ON tavro_pcp.item_tabela_pcp FOR SELECT TO tavro_user USING (true);
DROP POLICY IF EXISTS fora_da_estacao ON tavro_pcp.lote_separacao;
CREATE POLICY fora_da_estacao ON tavro_pcp.lote_separacao USING ((SELECT tavro_pcp.fora_da_estacao()));
DROP POLICY IF EXISTS leitura ON tavro_pcp.lote_separacao;
CREATE POLICY leitura ON tavro_pcp.lote_separacao FOR SELECT TO tavro_user USING (true);
DROP POLICY IF EXISTS fora_da_estacao ON tavro_pcp.segunda_via;
CREATE POLICY fora_da_estacao ON tavro_pcp.segunda_via USING ((SELECT tavro_pcp.fora_da_estacao()));
DROP POLICY IF EXISTS leitura ON tavro_pcp.segunda_via;
CREATE POLICY leitura ON tavro_pcp.segunda_via FOR SELECT TO tavro_user USING (true);
DROP POLICY IF EXISTS fora_da_estacao ON tavro_pcp.conta_corrente_lote;
CREATE POLICY fora_da_estacao ON tavro_pcp.conta_corrente_lote USING ((SELECT tavro_pcp.fora_da_estacao()));
DROP POLICY IF EXISTS leitura ON tavro_pcp.conta_corrente_lote;
CREATE POLICY leitura ON tavro_pcp.conta_corrente_lote FOR SELECT TO tavro_user USING (true);
DROP POLICY IF EXISTS fora_da_estacao ON tavro_pcp.lote_entrada_lote_abate;
CREATE POLICY fora_da_estacao ON tavro_pcp.lote_entrada_lote_abate USING ((SELECT tavro_pcp.fora_da_estacao()));
DROP POLICY IF EXISTS leitura ON tavro_pcp.lote_entrada_lote_abate;
CREATE POLICY leitura ON tavro_pcp.lote_entrada_lote_abate FOR SELECT TO tavro_user USING (true);
DROP POLICY IF EXISTS fora_da_estacao ON tavro_pcp.etiqueta_interna;
CREATE POLICY fora_da_estacao ON tavro_pcp.etiqueta_interna USING ((SELECT tavro_pcp.fora_da_estacao()));
DROP POLICY IF EXISTS leitura ON tavro_pcp.etiqueta_interna;
CREATE POLICY leitura ON tavro_pcp.etiqueta_interna FOR SELECT TO tavro_user USING (true);
DROP POLICY IF EXISTS fora_da_estacao ON tavro_pcp.item_prateleira;
CREATE POLICY fora_da_estacao ON tavro_pcp.item_prateleira USING ((SELECT tavro_pcp.fora_da_estacao()));
DROP POLICY IF EXISTS leitura ON tavro_pcp.item_prateleira;
CREATE POLICY leitura ON tavro_pcp.item_prateleira FOR SELECT TO tavro_user USING (true);
DROP POLICY IF EXISTS fora_da_estacao ON tavro_pcp.parametro_balanca_item;
CREATE POLICY fora_da_estacao ON tavro_pcp.parametro_balanca_item USING ((SELECT tavro_pcp.fora_da_estacao()));
DROP POLICY IF EXISTS leitura ON tavro_pcp.parametro_balanca_item;
CREATE POLICY leitura ON tavro_pcp.parametro_balanca_item FOR SELECT TO tavro_user USING (true);

-- Production entries: recorded on the login's lines under its own name; flagged (second copy,
-- reprocessed, cancelled) on its lines; deleted (the cancellation of an unprinted box) only when
-- the login recorded it, on its lines.
DROP POLICY IF EXISTS inclusao_linha ON tavro_pcp.lote_entrada;
CREATE POLICY inclusao_linha ON tavro_pcp.lote_entrada FOR INSERT TO tavro_user
  WITH CHECK (tavro_pcp.linha_da_conta(id_linha_producao) AND usuario_criacao = session_user);
DROP POLICY IF EXISTS alteracao_linha ON tavro_pcp.lote_entrada;
CREATE POLICY alteracao_linha ON tavro_pcp.lote_entrada FOR UPDATE TO tavro_user
  USING (tavro_pcp.linha_da_conta(id_linha_producao))
  WITH CHECK (tavro_pcp.linha_da_conta(id_linha_producao));
DROP POLICY IF EXISTS cancelamento_proprio ON tavro_pcp.lote_entrada;
CREATE POLICY cancelamento_proprio ON tavro_pcp.lote_entrada FOR DELETE TO tavro_user
  USING (tavro_pcp.linha_da_conta(id_linha_producao) AND usuario_criacao = session_user);

-- The cycle log is only added to (schema/40_grants.sql), under the login's own name. A refusal
-- row names the line of the pre-label read, which may be another login's (a box of another line
-- refused here), so no line is checked. Checked by a trigger, not a row policy: any policy on the
-- table keeps the screen's and the board's day queries off their indexes (their date casts and
-- negated ids are not leakproof), a scan of the whole log at every refresh.
DROP POLICY IF EXISTS inclusao_linha ON tavro_pcp.producao_automatica;
DROP POLICY IF EXISTS inclusao_propria ON tavro_pcp.producao_automatica;
CREATE OR REPLACE FUNCTION tavro_pcp.trg_producao_automatica_conta()
RETURNS trigger
LANGUAGE plpgsql
SET search_path = pg_catalog
AS $$
BEGIN
  IF pg_has_role(session_user, 'tavro_user', 'MEMBER')
     AND NOT (SELECT r.rolsuper FROM pg_roles r WHERE r.rolname = session_user)
     AND NEW.usuario_criacao IS DISTINCT FROM session_user THEN
    RAISE EXCEPTION 'producao_automatica_conta: o registro do ciclo é gravado em nome da própria conta (%), não de %',
                    session_user, NEW.usuario_criacao
      USING ERRCODE = 'insufficient_privilege';
  END IF;
  RETURN NEW;
END
$$;
-- Created after schema/40_grants.sql granted the schema's functions: granted here alike.
GRANT EXECUTE ON FUNCTION tavro_pcp.trg_producao_automatica_conta() TO tavro_user;
DROP TRIGGER IF EXISTS tg_producao_automatica_conta ON tavro_pcp.producao_automatica;
CREATE TRIGGER tg_producao_automatica_conta
  BEFORE INSERT ON tavro_pcp.producao_automatica
  FOR EACH ROW EXECUTE FUNCTION tavro_pcp.trg_producao_automatica_conta();

-- A pre-label is weighed, batched and sampled on its own line.
DROP POLICY IF EXISTS alteracao_linha ON tavro_pcp.pre_etiqueta;
CREATE POLICY alteracao_linha ON tavro_pcp.pre_etiqueta FOR UPDATE TO tavro_user
  USING (tavro_pcp.linha_da_conta(id_linha_producao))
  WITH CHECK (tavro_pcp.linha_da_conta(id_linha_producao));

-- An order item is concluded (or reopened) only when its order runs on the login's lines.
DROP POLICY IF EXISTS conclusao_linha ON tavro_pcp.item_tabela_pcp;
CREATE POLICY conclusao_linha ON tavro_pcp.item_tabela_pcp FOR UPDATE TO tavro_user
  USING (EXISTS (SELECT 1 FROM tavro_pcp.tabela_pcp t
                  WHERE t.id_tabela_pcp = item_tabela_pcp.id_tabela_pcp
                    AND tavro_pcp.linha_da_conta(t.id_linha_producao)))
  WITH CHECK (situacao IN ('A', 'C')
              AND EXISTS (SELECT 1 FROM tavro_pcp.tabela_pcp t
                           WHERE t.id_tabela_pcp = item_tabela_pcp.id_tabela_pcp
                             AND tavro_pcp.linha_da_conta(t.id_linha_producao)));

-- Separation batches belong to a day and product, not to a line, and a station adds its box to a
-- batch another station may have closed meanwhile: a station opens batches and fills or closes
-- any, in the states the cycle writes only.
DROP POLICY IF EXISTS lote_aberto ON tavro_pcp.lote_separacao;
CREATE POLICY lote_aberto ON tavro_pcp.lote_separacao FOR INSERT TO tavro_user
  WITH CHECK (situacao = 'A');
DROP POLICY IF EXISTS alteracao_lote_aberto ON tavro_pcp.lote_separacao;
DROP POLICY IF EXISTS alteracao_lote ON tavro_pcp.lote_separacao;
CREATE POLICY alteracao_lote ON tavro_pcp.lote_separacao FOR UPDATE TO tavro_user
  USING (true)
  WITH CHECK (situacao IN ('A', 'F'));

-- The record of second copies is only added to: a copy of any box (or of a slaughter record,
-- with no entry) is recorded, and none is changed or deleted.
DROP POLICY IF EXISTS inclusao_linha ON tavro_pcp.segunda_via;
DROP POLICY IF EXISTS inclusao ON tavro_pcp.segunda_via;
CREATE POLICY inclusao ON tavro_pcp.segunda_via FOR INSERT TO tavro_user WITH CHECK (true);

-- Companions of an entry: only of the login's entries. Stock movements under its own name; a
-- movement is taken back only by the login that booked it.
DROP POLICY IF EXISTS inclusao_linha ON tavro_pcp.conta_corrente_lote;
CREATE POLICY inclusao_linha ON tavro_pcp.conta_corrente_lote FOR INSERT TO tavro_user
  WITH CHECK (tavro_pcp.lote_entrada_da_conta(id_lote_entrada) AND usuario_criacao = session_user);
DROP POLICY IF EXISTS exclusao_propria ON tavro_pcp.conta_corrente_lote;
CREATE POLICY exclusao_propria ON tavro_pcp.conta_corrente_lote FOR DELETE TO tavro_user
  USING (tavro_pcp.lote_entrada_da_conta(id_lote_entrada) AND usuario_criacao = session_user);
DROP POLICY IF EXISTS inclusao_linha ON tavro_pcp.lote_entrada_lote_abate;
CREATE POLICY inclusao_linha ON tavro_pcp.lote_entrada_lote_abate FOR INSERT TO tavro_user
  WITH CHECK (tavro_pcp.lote_entrada_da_conta(id_lote_entrada));
DROP POLICY IF EXISTS alteracao_linha ON tavro_pcp.lote_entrada_lote_abate;
CREATE POLICY alteracao_linha ON tavro_pcp.lote_entrada_lote_abate FOR UPDATE TO tavro_user
  USING (tavro_pcp.lote_entrada_da_conta(id_lote_entrada))
  WITH CHECK (tavro_pcp.lote_entrada_da_conta(id_lote_entrada));

-- Internal labels and shelf positions: a free one is linked to the login's entry, and only the
-- login's entries are unlinked.
DROP POLICY IF EXISTS vinculo_linha ON tavro_pcp.etiqueta_interna;
CREATE POLICY vinculo_linha ON tavro_pcp.etiqueta_interna FOR UPDATE TO tavro_user
  USING (id_lote_entrada IS NULL OR tavro_pcp.lote_entrada_da_conta(id_lote_entrada))
  WITH CHECK (id_lote_entrada IS NULL OR tavro_pcp.lote_entrada_da_conta(id_lote_entrada));
DROP POLICY IF EXISTS vinculo_linha ON tavro_pcp.item_prateleira;
CREATE POLICY vinculo_linha ON tavro_pcp.item_prateleira FOR UPDATE TO tavro_user
  USING (id_lote_entrada IS NULL OR tavro_pcp.lote_entrada_da_conta(id_lote_entrada))
  WITH CHECK (id_lote_entrada IS NULL OR tavro_pcp.lote_entrada_da_conta(id_lote_entrada));

-- The scale port: only on the workstation that runs under this login.
DROP POLICY IF EXISTS estacao_propria ON tavro_pcp.parametro_balanca_item;
CREATE POLICY estacao_propria ON tavro_pcp.parametro_balanca_item FOR UPDATE TO tavro_user
  USING (EXISTS (SELECT 1 FROM tavro_pcp.parametro_balanca p
                  WHERE p.id_parametro_balanca = parametro_balanca_item.id_parametro_balanca
                    AND p.usuario = trim(session_user)))
  WITH CHECK (EXISTS (SELECT 1 FROM tavro_pcp.parametro_balanca p
                       WHERE p.id_parametro_balanca = parametro_balanca_item.id_parametro_balanca
                         AND p.usuario = trim(session_user)));
