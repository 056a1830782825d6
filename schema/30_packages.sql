-- Host database objects the station calls: one schema per host package, package variables held
-- in session settings named <package>.<variable> (set_config(..., false) = for the session).
-- A session setting that was never set reads as NULL through current_setting(name, true), and
-- as '' once a transaction that set it was rolled back; both mean "not set" here.

-- ---------------------------------------------------------------------------------------------
-- tavro: session language settings
-- ---------------------------------------------------------------------------------------------

-- Run once per connection the station opens itself, so that its sessions read and write dates
-- and numbers as the host's sessions do. Dates keep the ISO output style on purpose: QtSql's
-- PostgreSQL driver parses date and timestamp values only in ISO form, so only the input order
-- (day before month, for texts such as 31/12/2024) is switched to the Brazilian one. Where the
-- server knows a Brazilian locale, to_char's D and G and month names follow it as well (decimal
-- comma, dot as thousands separator); numeric values themselves are always sent with a dot, so
-- nothing the driver parses changes. Monetary and message locales are left alone.
CREATE OR REPLACE FUNCTION tavro.set_nls_parameters()
RETURNS void
LANGUAGE plpgsql
AS $$
DECLARE
  v_locale text;
BEGIN
  PERFORM set_config('datestyle', 'ISO, DMY', false);
  FOREACH v_locale IN ARRAY ARRAY['pt_BR.UTF-8', 'pt_BR.utf8', 'pt_BR'] LOOP
    BEGIN
      PERFORM set_config('lc_numeric', v_locale, false);
      PERFORM set_config('lc_time', v_locale, false);
      EXIT;
    EXCEPTION WHEN invalid_parameter_value THEN
      NULL; -- locale not installed on the server: keep the server's own
    END;
  END LOOP;
END
$$;

-- ---------------------------------------------------------------------------------------------
-- pkg_tavro: the session's current company
-- ---------------------------------------------------------------------------------------------

-- Makes the given company the session's current company (read back by get_empresa and by
-- every query that filters on the company of the session).
CREATE OR REPLACE FUNCTION pkg_tavro.set_empresa(p_empresa numeric)
RETURNS void
LANGUAGE plpgsql
AS $$
BEGIN
  PERFORM set_config('pkg_tavro.v_empresa', coalesce(trunc(p_empresa)::bigint::text, ''), false);
END
$$;

-- The session's current company; NULL while no company was set in this session.
CREATE OR REPLACE FUNCTION pkg_tavro.get_empresa()
RETURNS integer
LANGUAGE sql
STABLE
AS $$
  SELECT nullif(current_setting('pkg_tavro.v_empresa', true), '')::integer
$$;

-- ---------------------------------------------------------------------------------------------
-- pkg_erro: database error texts for the operator
-- ---------------------------------------------------------------------------------------------

-- Turns the raw text of a database error (as the client library reports it) into a message an
-- operator can act on. Texts it does not recognise are returned unchanged, so nothing the
-- operator could need is ever hidden; the error dialog keeps the raw text as technical detail.
CREATE OR REPLACE FUNCTION pkg_erro.mensagem_erro(p_mensagem text)
RETURNS text
LANGUAGE plpgsql
IMMUTABLE
AS $$
DECLARE
  m text[];
BEGIN
  IF p_mensagem IS NULL OR btrim(p_mensagem) = '' THEN
    RETURN p_mensagem;
  END IF;

  m := regexp_match(p_mensagem, 'duplicate key value violates unique constraint "([^"]*)"');
  IF m IS NOT NULL THEN
    RETURN format('Registro duplicado: já existe um registro com a mesma chave (%s).', m[1]);
  END IF;

  m := regexp_match(p_mensagem, 'violates foreign key constraint "([^"]*)".*is still referenced');
  IF m IS NOT NULL THEN
    RETURN format('O registro não pode ser excluído ou alterado: existem registros que dependem dele (%s).', m[1]);
  END IF;

  m := regexp_match(p_mensagem, 'violates foreign key constraint "([^"]*)"');
  IF m IS NOT NULL THEN
    RETURN format('O registro informado não existe no cadastro relacionado (%s).', m[1]);
  END IF;

  m := regexp_match(p_mensagem, 'null value in column "([^"]*)".*violates not-null constraint');
  IF m IS NOT NULL THEN
    RETURN format('Campo obrigatório não informado: %s.', m[1]);
  END IF;

  m := regexp_match(p_mensagem, 'violates check constraint "([^"]*)"');
  IF m IS NOT NULL THEN
    RETURN format('Valor não permitido pela regra %s.', m[1]);
  END IF;

  IF p_mensagem ~ 'value too long for type' THEN
    RETURN 'Texto maior que o tamanho permitido para o campo.';
  END IF;

  IF p_mensagem ~ '(numeric field overflow|out of range for type)' THEN
    RETURN 'Valor numérico fora do limite permitido para o campo.';
  END IF;

  m := regexp_match(p_mensagem, 'invalid input syntax for type [^:]*: ("[^"]*")');
  IF m IS NOT NULL THEN
    RETURN format('Valor inválido: %s.', m[1]);
  END IF;

  IF p_mensagem ~ '(date/time field value out of range|invalid value .* for "[^"]*")' THEN
    RETURN 'Data ou hora inválida.';
  END IF;

  IF p_mensagem ~ 'division by zero' THEN
    RETURN 'Divisão por zero.';
  END IF;

  IF p_mensagem ~ '(permission denied|must be owner of)' THEN
    RETURN 'Usuário sem permissão para esta operação.';
  END IF;

  IF p_mensagem ~ 'deadlock detected' THEN
    RETURN 'Operação cancelada por conflito com outro usuário. Tente novamente.';
  END IF;

  IF p_mensagem ~ '(could not obtain lock|could not serialize access)' THEN
    RETURN 'Registro em uso por outro usuário. Tente novamente.';
  END IF;

  IF p_mensagem ~ 'canceling statement due to (statement|lock) timeout' THEN
    RETURN 'Operação cancelada: o tempo de espera foi excedido. Tente novamente.';
  END IF;

  IF p_mensagem ~* '(server closed the connection unexpectedly|no connection to the server|could not connect to server|connection to server .* failed|terminating connection|connection not open)' THEN
    RETURN 'A conexão com o banco de dados foi perdida. Verifique a rede e entre novamente no sistema.';
  END IF;

  RETURN p_mensagem;
END
$$;

-- ---------------------------------------------------------------------------------------------
-- pkg_inconsistencia_contabil: pending accounting inconsistencies of the session
-- ---------------------------------------------------------------------------------------------
-- The accounting integration notes each inconsistency it meets with registra_inconsistencia;
-- when it then fails, the error dialog has them written to the table (grava_inconsistencia),
-- lists them, and resets the list (zera_inconsistencia). The list is session state, like an
-- Oracle package collection, with one difference: a session setting changed inside a
-- transaction that rolls back is rolled back too, so an inconsistency must be registered by a
-- statement of its own (auto-commit) before the statement that fails.

-- Adds one inconsistency to the session's pending list.
CREATE OR REPLACE FUNCTION pkg_inconsistencia_contabil.registra_inconsistencia(
  p_codigo_empresa numeric,
  p_data           timestamp,
  p_chave          text,
  p_especie        text,
  p_documento      text,
  p_descricao_erro text)
RETURNS void
LANGUAGE plpgsql
AS $$
DECLARE
  v_lista jsonb := coalesce(nullif(current_setting('pkg_inconsistencia_contabil.v_inconsistencias', true), '')::jsonb,
                            '[]'::jsonb);
BEGIN
  v_lista := v_lista || jsonb_build_array(jsonb_build_object(
               'codigo_empresa', p_codigo_empresa,
               'data',           p_data,
               'chave',          p_chave,
               'especie',        p_especie,
               'documento',      p_documento,
               'descricao_erro', p_descricao_erro));
  PERFORM set_config('pkg_inconsistencia_contabil.v_inconsistencias', v_lista::text, false);
END
$$;

-- Writes the session's pending inconsistencies to tavro_fis.inconsistencia_contabilizacao, where
-- the inconsistency list reads them. The pending list is emptied, so a second call writes
-- nothing twice.
CREATE OR REPLACE FUNCTION pkg_inconsistencia_contabil.grava_inconsistencia()
RETURNS void
LANGUAGE plpgsql
AS $$
DECLARE
  v_lista jsonb := nullif(current_setting('pkg_inconsistencia_contabil.v_inconsistencias', true), '')::jsonb;
BEGIN
  IF v_lista IS NULL THEN
    RETURN;
  END IF;
  INSERT INTO tavro_fis.inconsistencia_contabilizacao
         (codigo_empresa, data, chave, especie, documento, descricao_erro)
  SELECT i.codigo_empresa, i.data, i.chave, i.especie, i.documento, i.descricao_erro
    FROM jsonb_to_recordset(v_lista) AS i(codigo_empresa numeric, data timestamp, chave text,
                                          especie text, documento text, descricao_erro text);
  PERFORM set_config('pkg_inconsistencia_contabil.v_inconsistencias', '', false);
END
$$;

-- Forgets the session's pending inconsistencies (the caller empties the table itself).
CREATE OR REPLACE FUNCTION pkg_inconsistencia_contabil.zera_inconsistencia()
RETURNS void
LANGUAGE plpgsql
AS $$
BEGIN
  PERFORM set_config('pkg_inconsistencia_contabil.v_inconsistencias', '', false);
END
$$;

-- ---------------------------------------------------------------------------------------------
-- pkg_layout_exp: label layouts
-- ---------------------------------------------------------------------------------------------

-- Stamps the moment a label layout was last printed, so unused layouts can be found and retired.
CREATE OR REPLACE FUNCTION pkg_layout_exp.setar_data_utilizacao(p_id_layout_exp numeric)
RETURNS void
LANGUAGE plpgsql
AS $$
BEGIN
  UPDATE tavro_ven.layout_exp
     SET data_utilizacao = localtimestamp(0)
   WHERE id_layout_exp = p_id_layout_exp;
END
$$;

-- ---------------------------------------------------------------------------------------------
-- pkg_parametro_balanca_item: station scale items
-- ---------------------------------------------------------------------------------------------

-- Stores the serial port on which a scale was found answering, so the next parameter load of
-- the station opens that port straight away. A blank port is ignored (it would disable the scale).
CREATE OR REPLACE FUNCTION pkg_parametro_balanca_item.setar_porta_serial_balanca(
  p_id_parametro_balanca_item numeric,
  p_porta                     text)
RETURNS void
LANGUAGE plpgsql
AS $$
BEGIN
  IF nullif(btrim(p_porta), '') IS NULL THEN
    RETURN;
  END IF;
  UPDATE tavro_pcp.parametro_balanca_item
     SET porta = btrim(p_porta)
   WHERE id_parametro_balanca_item = p_id_parametro_balanca_item;
END
$$;

-- ---------------------------------------------------------------------------------------------
-- tavro_ven.peso_bruto_produto: packed gross weight
-- ---------------------------------------------------------------------------------------------

-- Gross weight of a product packed in p_quantidade_embalagem boxes holding p_quantidade pieces:
-- the net weight, each box's packaging and each piece's wrapping (the packaging's
-- peso_embalagem_peca). The order's own tare (p_tara_ordem_producao, when above 0) replaces the
-- product's packaging weight. Called with a net weight of 0 it gives the box tare that the
-- station subtracts from the scale weight; an unknown piece count (null) adds no wrapping.
-- PL/pgSQL rather than SQL: its look-up is planned once per session, where a SQL function with a
-- FROM clause is planned again on every call (twice per box in the station's tare statement).
CREATE OR REPLACE FUNCTION tavro_ven.peso_bruto_produto(
  p_sequencial_produto   numeric,
  p_peso_liquido         numeric,
  p_quantidade           numeric,
  p_quantidade_embalagem numeric,
  p_tara_ordem_producao  numeric)
RETURNS numeric
LANGUAGE plpgsql
STABLE
AS $$
DECLARE
  v_peso      numeric; -- the product's packaging; null when the product or its packaging is unknown
  v_peso_peca numeric;
BEGIN
  SELECT e.peso, e.peso_embalagem_peca
    INTO v_peso, v_peso_peca
    FROM tavro_ven.produto p
    JOIN tavro_ven.embalagem e ON e.codigo_embalagem = p.codigo_embalagem
   WHERE p.sequencial_produto = p_sequencial_produto;
  RETURN round(coalesce(p_peso_liquido, 0)
               + coalesce(p_quantidade_embalagem, 1)
                 * CASE
                     WHEN coalesce(p_tara_ordem_producao, 0) > 0 THEN p_tara_ordem_producao
                     ELSE coalesce(v_peso, 0)
                   END
               + coalesce(p_quantidade, 0) * coalesce(v_peso_peca, 0),
               3);
END
$$;

-- ---------------------------------------------------------------------------------------------
-- pkg_lote_separacao: separation batches
-- ---------------------------------------------------------------------------------------------

-- Printable name of a separation batch, shown with its boxes: the batch date as DDMMYY followed
-- by its sequence of the day in three digits (151224003 = third batch of 15/12/2024).
CREATE OR REPLACE FUNCTION pkg_lote_separacao.etiqueta_lote(p_id_lote_separacao numeric)
RETURNS varchar
LANGUAGE sql
STABLE
AS $$
  SELECT (to_char(l.data_lote, 'DDMMYY') || lpad(l.sequencia_lote::text, 3, '0'))::varchar
    FROM tavro_pcp.lote_separacao l
   WHERE l.id_lote_separacao = p_id_lote_separacao
$$;

-- ---------------------------------------------------------------------------------------------
-- pkg_conta_corrente_lote: stock movements of production entries
-- ---------------------------------------------------------------------------------------------

-- Records one stock movement of a production entry (a box entering or, with p_entrada_saida =
-- 'S', leaving stock), stamped with the moment and the login user. Returns the movement's id.
CREATE OR REPLACE FUNCTION pkg_conta_corrente_lote.incluir(
  p_id_lote_entrada           numeric,
  p_id_documento              numeric,
  p_id_item_documento         numeric,
  p_tipo_documento            text,
  p_numero_documento          text,
  p_codigo_cliente_fornecedor numeric,
  p_sequencial_produto        numeric,
  p_codigo_almoxarifado       numeric,
  p_numero_caixa              text,
  p_data_producao             timestamp,
  p_peso                      numeric,
  p_id_lote_entrada_origem    numeric,
  p_tipo_movimento            numeric,
  p_especie_movimento         text,
  p_observacao                text,
  p_entrada_saida             text,
  p_quantidade                numeric)
RETURNS bigint
LANGUAGE plpgsql
AS $$
DECLARE
  v_id bigint := nextval('tavro_pcp.sq_conta_corrente_lote');
BEGIN
  INSERT INTO tavro_pcp.conta_corrente_lote
         (id_conta_corrente_lote, id_lote_entrada, id_documento, id_item_documento,
          tipo_documento, numero_documento, codigo_cliente_fornecedor, sequencial_produto,
          codigo_almoxarifado, numero_caixa, data_producao, peso, id_lote_entrada_origem,
          tipo_movimento, especie_movimento, observacao, entrada_saida, quantidade,
          data_criacao, usuario_criacao)
  VALUES (v_id, p_id_lote_entrada, p_id_documento, p_id_item_documento,
          p_tipo_documento, p_numero_documento, p_codigo_cliente_fornecedor, p_sequencial_produto,
          p_codigo_almoxarifado, p_numero_caixa, p_data_producao, p_peso, p_id_lote_entrada_origem,
          p_tipo_movimento, p_especie_movimento, p_observacao, upper(p_entrada_saida), p_quantidade,
          localtimestamp(0), session_user);
  RETURN v_id;
END
$$;

-- ---------------------------------------------------------------------------------------------
-- pkg_lote_entrada: production entries and the cancellation of an unprinted box
-- ---------------------------------------------------------------------------------------------
-- Package variables (session settings):
--   pkg_lote_entrada.v_cancelando_impressao  1 while a label job deletes the entry of a box
--                                           whose label was not printed, else 0 or unset
--   pkg_lote_entrada.v_motivo_nao_impressao  why the label was not printed

-- The cancellation flag as a number; unset or not a number reads as 0.
CREATE OR REPLACE FUNCTION pkg_lote_entrada.get_cancelando_impressao()
RETURNS integer
LANGUAGE sql
STABLE
AS $$
  SELECT CASE
           WHEN v ~ '^\s*-?[0-9]+(\.[0-9]*)?\s*$' THEN trunc(v::numeric)::integer
           ELSE 0
         END
    FROM (SELECT current_setting('pkg_lote_entrada.v_cancelando_impressao', true) AS v) s
$$;

-- The reason the label was not printed; unset reads as ''.
CREATE OR REPLACE FUNCTION pkg_lote_entrada.get_motivo_nao_impressao()
RETURNS text
LANGUAGE sql
STABLE
AS $$
  SELECT coalesce(current_setting('pkg_lote_entrada.v_motivo_nao_impressao', true), '')
$$;

-- Deleting an entry while the cancellation flag is 1 means its box was never labelled: the
-- entry's stock movements and slaughter-lot shares go with it, internal labels, shelf positions
-- and cycle log rows that pointed at it are released (so the pre-label can be boxed again
-- instead of being refused as already used), and one cycle log row records which entry was
-- cancelled and why (origem_automatica = 0: written by a label job, not by the station's cycle).
-- Other deletes are left alone.
-- It runs as the owner: a station may delete only its own entries (schema/45_direitos_linha.sql),
-- and what goes with one is the entry's alone, so the station needs no rights of its own on the
-- companions it releases.
CREATE OR REPLACE FUNCTION pkg_lote_entrada.trg_lote_entrada_cancelamento()
RETURNS trigger
LANGUAGE plpgsql
SECURITY DEFINER
SET search_path = pg_catalog, tavro_pcp, pkg_lote_entrada, pg_temp
AS $$
DECLARE
  v_id_pre_etiqueta bigint;
  v_string_plc      varchar(500);
BEGIN
  IF pkg_lote_entrada.get_cancelando_impressao() <> 1 THEN
    RETURN OLD;
  END IF;

  SELECT pa.id_pre_etiqueta, pa.string_plc
    INTO v_id_pre_etiqueta, v_string_plc
    FROM tavro_pcp.producao_automatica pa
   WHERE pa.id_lote_entrada = OLD.id_lote_entrada
   ORDER BY pa.id_producao_automatica DESC
   LIMIT 1;

  DELETE FROM tavro_pcp.conta_corrente_lote     WHERE id_lote_entrada = OLD.id_lote_entrada;
  DELETE FROM tavro_pcp.lote_entrada_lote_abate WHERE id_lote_entrada = OLD.id_lote_entrada;
  UPDATE tavro_pcp.etiqueta_interna    SET id_lote_entrada = NULL WHERE id_lote_entrada = OLD.id_lote_entrada;
  UPDATE tavro_pcp.item_prateleira     SET id_lote_entrada = NULL WHERE id_lote_entrada = OLD.id_lote_entrada;
  UPDATE tavro_pcp.producao_automatica SET id_lote_entrada = NULL WHERE id_lote_entrada = OLD.id_lote_entrada;

  INSERT INTO tavro_pcp.producao_automatica
         (id_producao_automatica, id_linha_producao, id_pre_etiqueta, id_lote_entrada,
          id_tabela_pcp, data_producao, data_criacao, usuario_criacao, string_plc,
          mensagem_erro, origem_automatica)
  VALUES (nextval('tavro_pcp.sq_producao_automatica'), OLD.id_linha_producao, v_id_pre_etiqueta, NULL,
          OLD.id_tabela_pcp, OLD.data_producao, localtimestamp(0), session_user, v_string_plc,
          left(format('Lote Entrada %s%s cancelado, etiqueta não impressa: %s',
                      OLD.id_lote_entrada,
                      CASE WHEN OLD.numero_caixa IS NOT NULL THEN ' (caixa ' || OLD.numero_caixa || ')' ELSE '' END,
                      pkg_lote_entrada.get_motivo_nao_impressao()), 4000),
          0);
  RETURN OLD;
END
$$;

-- Runs before the row goes, so the dependent rows are released first.
CREATE OR REPLACE TRIGGER tg_lote_entrada_cancelamento
  BEFORE DELETE ON tavro_pcp.lote_entrada
  FOR EACH ROW EXECUTE FUNCTION pkg_lote_entrada.trg_lote_entrada_cancelamento();

-- The label job's cancellation as one statement: sets the package variables, deletes the entry
-- and clears the flag again. A failure rolls the whole statement back, the flag included, so a
-- flag left at 1 can never turn a later, ordinary delete into a cancellation.
CREATE OR REPLACE FUNCTION pkg_lote_entrada.cancela_impressao(
  p_id_lote_entrada       numeric,
  p_motivo_nao_impressao  text)
RETURNS void
LANGUAGE plpgsql
AS $$
BEGIN
  PERFORM set_config('pkg_lote_entrada.v_cancelando_impressao', '1', false);
  PERFORM set_config('pkg_lote_entrada.v_motivo_nao_impressao', coalesce(p_motivo_nao_impressao, ''), false);
  DELETE FROM tavro_pcp.lote_entrada WHERE id_lote_entrada = p_id_lote_entrada;
  PERFORM set_config('pkg_lote_entrada.v_cancelando_impressao', '0', false);
END
$$;

-- ---------------------------------------------------------------------------------------------
-- tavro_pcp.aloca_prateleira: a labelled box's place on a cold-store shelf
-- ---------------------------------------------------------------------------------------------

-- The positions of the shelves of a kind ('P' the product's, 'A' loose ones), with their shelf.
CREATE OR REPLACE FUNCTION tavro_pcp.posicoes_prateleira(p_tipo_prateleira text, p_sequencial_produto numeric)
RETURNS TABLE (id_item_prateleira bigint, numero_prateleira integer, corredor varchar, ordem integer,
               id_lote_entrada bigint)
LANGUAGE sql
STABLE
AS $$
  SELECT ip.id_item_prateleira, p.numero_prateleira, p.corredor, ip.ordem, ip.id_lote_entrada
    FROM tavro_pcp.prateleira p
    JOIN tavro_pcp.item_prateleira ip ON ip.id_prateleira = p.id_prateleira
   WHERE (p_tipo_prateleira = 'P' AND p.sequencial_produto = p_sequencial_produto)
      OR (p_tipo_prateleira = 'A' AND p.sequencial_produto IS NULL)
$$;

-- Puts the entry of box p_numero_caixa on a free position of the shelves of a kind: 'P' the
-- product's own shelves, 'A' loose shelves (no product); any other kind places nothing. When the
-- last position (highest id) of some shelf number is taken, the shelves are full at their ends and
-- the gaps are filled: on each shelf number its free position of lowest order, the first by
-- corridor, then shelf number. Otherwise the row of positions advances: the free position one
-- past the highest order taken. Returns the position used, NULL when none was free (or the box
-- has no entry).
-- Two stations placing boxes on one group of shelves at once must never take one position: the
-- choice and the update run under a transaction lock per group of shelves, and the update takes
-- only a position that is still free.
CREATE OR REPLACE FUNCTION tavro_pcp.aloca_prateleira(
  p_tipo_prateleira     text,
  p_sequencial_produto  numeric,
  p_numero_caixa        text)
RETURNS bigint
LANGUAGE plpgsql
AS $$
DECLARE
  v_lote_entrada bigint;
  v_item         bigint;
  v_cheia        boolean;
  v_ordem        integer;
BEGIN
  IF p_tipo_prateleira IS NULL OR p_tipo_prateleira NOT IN ('P', 'A') THEN
    RETURN NULL;
  END IF;
  PERFORM pg_advisory_xact_lock(hashtextextended(
            'tavro_pcp.prateleira/' || p_tipo_prateleira || '/'
            || CASE WHEN p_tipo_prateleira = 'P' THEN coalesce(p_sequencial_produto::text, '') ELSE '' END, 0));

  SELECT max(l.id_lote_entrada) INTO v_lote_entrada
    FROM tavro_pcp.lote_entrada l
   WHERE l.numero_caixa = p_numero_caixa;
  IF v_lote_entrada IS NULL THEN
    RETURN NULL;
  END IF;

  SELECT coalesce(bool_or(u.id_lote_entrada IS NOT NULL), false) INTO v_cheia
    FROM (SELECT DISTINCT ON (numero_prateleira) id_lote_entrada
            FROM tavro_pcp.posicoes_prateleira(p_tipo_prateleira, p_sequencial_produto)
           ORDER BY numero_prateleira, id_item_prateleira DESC) u;

  IF v_cheia THEN
    SELECT c.id_item_prateleira INTO v_item
      FROM (SELECT DISTINCT ON (numero_prateleira) id_item_prateleira, numero_prateleira, corredor
              FROM tavro_pcp.posicoes_prateleira(p_tipo_prateleira, p_sequencial_produto)
             WHERE id_lote_entrada IS NULL
             ORDER BY numero_prateleira, ordem, id_item_prateleira) c
     ORDER BY c.corredor, c.numero_prateleira
     LIMIT 1;
  ELSE
    SELECT coalesce(max(ordem), 0) + 1 INTO v_ordem
      FROM tavro_pcp.posicoes_prateleira(p_tipo_prateleira, p_sequencial_produto)
     WHERE id_lote_entrada IS NOT NULL;
    SELECT id_item_prateleira INTO v_item
      FROM tavro_pcp.posicoes_prateleira(p_tipo_prateleira, p_sequencial_produto)
     WHERE id_lote_entrada IS NULL AND ordem = v_ordem
     ORDER BY CASE WHEN p_tipo_prateleira = 'P' THEN corredor END,
              CASE WHEN p_tipo_prateleira = 'P' THEN numero_prateleira END,
              id_item_prateleira
     LIMIT 1;
  END IF;

  IF v_item IS NULL THEN
    RETURN NULL;
  END IF;
  UPDATE tavro_pcp.item_prateleira
     SET id_lote_entrada = v_lote_entrada
   WHERE id_item_prateleira = v_item
     AND id_lote_entrada IS NULL;
  RETURN v_item;
END
$$;

-- ---------------------------------------------------------------------------------------------
-- pkg_linha_producao: production lines
-- ---------------------------------------------------------------------------------------------

-- Whether the shift now working on a line may see a production order: 1 = visible, 0 = hidden
-- (callers treat NULL as visible too). This database records no shift assignment for orders,
-- so every order is visible to every shift; p_tipo ('I' from the station) names the caller's
-- use and does not change the answer.
CREATE OR REPLACE FUNCTION pkg_linha_producao.visualizaopturno(
  p_id_tabela_pcp     numeric,
  p_id_linha_producao numeric,
  p_tipo              text)
RETURNS integer
LANGUAGE sql
STABLE
AS $$
  SELECT 1
$$;

-- ---------------------------------------------------------------------------------------------
-- pkg_historico_horas_tabela_pcp: production control of orders (start, stops, end)
-- ---------------------------------------------------------------------------------------------

-- One period of an order's production as recorded by production control: started at
-- data_inicio, ended at data_fim (NULL while it lasts), with the order's state during it:
-- 'S' started (producing), 'P' stopped (paused), 'F' finished. The latest period is the order's
-- current state; an order without periods has not been started yet.
CREATE TABLE IF NOT EXISTS tavro_pcp.historico_horas_tabela_pcp (
  id_historico_horas_tabela_pcp  bigint GENERATED BY DEFAULT AS IDENTITY,
  id_tabela_pcp                  bigint       NOT NULL,
  data_inicio                    timestamp(0) NOT NULL,
  data_fim                       timestamp(0),
  situacao                       varchar(1)   NOT NULL,
  usuario_criacao                varchar(60),
  CONSTRAINT historico_horas_tabela_pcp_pk PRIMARY KEY (id_historico_horas_tabela_pcp),
  CONSTRAINT historico_horas_tabela_pcp_tabela_fk FOREIGN KEY (id_tabela_pcp)
      REFERENCES tavro_pcp.tabela_pcp (id_tabela_pcp),
  CONSTRAINT historico_horas_tabela_pcp_situacao_ck CHECK (situacao IN ('S', 'P', 'F'))
);
CREATE INDEX IF NOT EXISTS historico_horas_tabela_pcp_tabela_ix
    ON tavro_pcp.historico_horas_tabela_pcp (id_tabela_pcp, data_inicio);

-- The order's production-control state as a code: 'A' awaiting start (no period recorded),
-- 'S' started, 'P' stopped, 'F' finished. Orders may be produced in state 'A' or 'S'; the
-- company's default order only in 'S'.
CREATE OR REPLACE FUNCTION pkg_historico_horas_tabela_pcp.situacao_historico(p_id_tabela_pcp numeric)
RETURNS varchar
LANGUAGE sql
STABLE
AS $$
  SELECT coalesce((SELECT h.situacao
                     FROM tavro_pcp.historico_horas_tabela_pcp h
                    WHERE h.id_tabela_pcp = p_id_tabela_pcp
                    ORDER BY h.data_inicio DESC, h.id_historico_horas_tabela_pcp DESC
                    LIMIT 1),
                  'A')::varchar
$$;

-- The same state as the operator reads it; the station accepts only 'Iniciada'.
CREATE OR REPLACE FUNCTION pkg_historico_horas_tabela_pcp.situacao_tabela_pcp(p_id_tabela_pcp numeric)
RETURNS varchar
LANGUAGE sql
STABLE
AS $$
  SELECT (CASE pkg_historico_horas_tabela_pcp.situacao_historico(p_id_tabela_pcp)
            WHEN 'S' THEN 'Iniciada'
            WHEN 'P' THEN 'Parada'
            WHEN 'F' THEN 'Finalizada'
            ELSE 'Não Iniciada'
          END)::varchar
$$;

-- ---------------------------------------------------------------------------------------------
-- labels: number formatting of field-definition label layouts
-- ---------------------------------------------------------------------------------------------

-- TO_CHAR of a number with comma as decimal separator and dot as group separator, whatever the
-- session's numeric locale: the format's D and G come out as ',' and '.'. A format that writes
-- the separators literally ('990.000') keeps them as written; the two styles are not mixed in
-- one format. Field-definition layouts format their number fields with it.
CREATE OR REPLACE FUNCTION tavro.to_char_nls(p_valor numeric, p_formato text)
RETURNS text
LANGUAGE plpgsql
STABLE
SET lc_numeric = 'C'
AS $$
DECLARE
  v_texto   text := to_char(p_valor, p_formato);
  v_formato text := regexp_replace(coalesce(p_formato, ''), '"[^"]*"', '', 'g');
BEGIN
  -- with lc_numeric C, D gives '.' and G gives ','; SG is the sign, not a separator
  IF regexp_replace(v_formato, 'sg', '', 'gi') ~* '[dg]' THEN
    v_texto := translate(v_texto, '.,', ',.');
  END IF;
  RETURN v_texto;
END
$$;

GRANT EXECUTE ON FUNCTION tavro.to_char_nls(numeric, text) TO tavro_user;
