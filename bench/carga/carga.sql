-- Load data of the many-stations harness, loaded into a copy of the demo plant that only the
-- harness uses. Five serial lines whose pre-labels any station may read (a box is judged on its
-- pre-label's line), so stations overlap on pre-labels, products, orders and batches:
--   91-93  one order each with big items of products 1 (regular), 2 (standard weight) and 3
--          (export destination 2: separation batches of at most 200 kg, numbered per day
--          across all products)
--   94     product 1: order 9401 (priority 1) of only 40 boxes before order 9402: stations race
--          for the last boxes of 9401 and then move on to 9402
--   95     product 2: order 9501 (priority 1) of 400 kg before order 9502 (weight-measured items)
-- Pre-labels 50000001 to 50100000: pre-label 50000000 + j belongs to line 91 + j % 5; its product
-- is 1 on line 94, 2 on line 95, and otherwise follows (j / 5) % 8: 4 and 5 give product 3, 6
-- gives product 2, the rest product 1. The station program derives the same product from j.
-- Lines do not print error labels: refusals only write their log row.

INSERT INTO tavro_pcp.linha_producao (
  id_linha_producao, codigo_empresa, descricao, ativa, tipo_processo, codigo_fabrica,
  codigo_almoxarifado_producao, utiliza_esteira_automatizada, fornecedor_esteira_automat,
  timeout_pesagem, imprime_etiqueta_erro, id_layout_pre_etq_erro, desativar_controle_pc_produz,
  permite_selecionar_op)
SELECT l, 1, 'Linha de carga ' || l, 1, 'D', l::text, 1, 1, 'Serial', 0, 0, 3, 1, 0
  FROM generate_series(91, 95) AS l;

-- The station login may run them: whoever may run demo line 4.
INSERT INTO tavro_pcp.usuario_linha_producao (id_linha_producao, usuario)
SELECT l, u.usuario
  FROM generate_series(91, 95) AS l
 CROSS JOIN (SELECT DISTINCT usuario FROM tavro_pcp.usuario_linha_producao WHERE id_linha_producao = 4) AS u;

INSERT INTO tavro_pcp.tabela_pcp (
  id_tabela_pcp, codigo_empresa, descricao, prioridade, situacao, operacao, origem,
  data_programacao, id_linha_producao, id_ordem_venda, id_familia, lote_abate_etiqueta)
VALUES
  (9101, 1, 'OP de carga - linha 91', 1, 'A', 'P', 'P', current_date::timestamp, 91, NULL, NULL, NULL),
  (9201, 1, 'OP de carga - linha 92', 1, 'A', 'P', 'P', current_date::timestamp, 92, NULL, NULL, NULL),
  (9301, 1, 'OP de carga - linha 93', 1, 'A', 'P', 'P', current_date::timestamp, 93, NULL, NULL, NULL),
  (9401, 1, 'OP curta - linha 94', 1, 'A', 'P', 'P', current_date::timestamp, 94, NULL, NULL, NULL),
  (9402, 1, 'OP seguinte - linha 94', 2, 'A', 'P', 'P', current_date::timestamp, 94, NULL, NULL, NULL),
  (9501, 1, 'OP curta por peso - linha 95', 1, 'A', 'P', 'P', current_date::timestamp, 95, NULL, NULL, NULL),
  (9502, 1, 'OP seguinte - linha 95', 2, 'A', 'P', 'P', current_date::timestamp, 95, NULL, NULL, NULL);

-- Items: 1 to 30 pieces, 5 to 35 kg net (product 2 by its standard weight instead).
INSERT INTO tavro_pcp.item_tabela_pcp (
  id_item_tabela_pcp, id_tabela_pcp, sequencial_produto, situacao, prioridade_producao, id_processo,
  quantidade_produzir, quantidade_produzida, tolerancia, tipo_unidade_medida, qtd_minima_pecas,
  qtd_maxima_pecas, limite_minimo_peso, limite_maximo_peso, percentual_variacao_embalagem,
  tara_ordem_producao, tara_embalagem, dias_validade, dias_congelamento, data_etiqueta,
  data_producao, data_abate, imprime_validade, sexo, id_idioma, id_parametro_lote, id_layout_exp,
  id_layout_exp_reprocesso, id_ordem_venda, exige_etiqueta_interna, fator_rastreabilidade_desossa,
  imprime_etiqueta_pallet, id_layout_etiqueta_pallet, quantidade_produzida_pallet,
  unidade_produzida_pallet, enderecar_automaticamente, id_endereco_almoxarifado, pallet_distinto)
SELECT i.op * 10 + i.produto, i.op, i.produto, 'A', 1, NULL,
       i.quantidade, 0, 0, i.unidade, 1,
       30, 5, 35, 0,
       NULL, NULL, 30, NULL, NULL,
       NULL, NULL, 1, NULL, 14, 1, 2,
       NULL, CASE WHEN i.produto = 3 THEN 2 ELSE 1 END, 0, 1,
       0, NULL, NULL,
       NULL, 0, NULL, 0
  FROM (VALUES
    (9101, 1, 1000000, 'U'), (9101, 2, 1000000, 'U'), (9101, 3, 1000000, 'U'),
    (9201, 1, 1000000, 'U'), (9201, 2, 1000000, 'U'), (9201, 3, 1000000, 'U'),
    (9301, 1, 1000000, 'U'), (9301, 2, 1000000, 'U'), (9301, 3, 1000000, 'U'),
    (9401, 1, 40, 'U'), (9402, 1, 1000000, 'U'),
    (9501, 2, 400, 'P'), (9502, 2, 1000000, 'U')
  ) AS i(op, produto, quantidade, unidade);

INSERT INTO tavro_pcp.pre_etiqueta (
  id_pre_etiqueta, id_alfa, id_linha_producao, sequencial_produto, id_tabela_pcp, amostra,
  amostra_automatica, data_criacao, ultima_etiqueta_lote)
SELECT 50000000 + j, 'C' || j::text, 91 + j % 5,
       CASE WHEN j % 5 = 3 THEN 1
            WHEN j % 5 = 4 THEN 2
            WHEN (j / 5) % 8 IN (4, 5) THEN 3
            WHEN (j / 5) % 8 = 6 THEN 2
            ELSE 1 END,
       NULL, 'N', 0, localtimestamp(0), 0
  FROM generate_series(1, 100000) AS j;

ANALYZE tavro_pcp.pre_etiqueta;
ANALYZE tavro_pcp.item_tabela_pcp;
ANALYZE tavro_pcp.tabela_pcp;
