-- Demo lines run by line controllers over TCP, on top of the demo plant (company 1, products
-- 1001-1003, layouts 2 and 3, sales order 1).
--
-- Ids: lines 21 Torfresma (the controller connects to the station, which listens on 9121; only
-- 127.0.0.1 is let in) and 22 Aplipack (the station connects to the controller at
-- 127.0.0.1:9122); orders 210 and 220 with items 21001-21003 and 21011-21013 for products 1-3;
-- pre-labels 2100001-2100020 (id_alfa TF00001-TF00020) of line 21 and 2200001-2200020 (id_alfa
-- AP00001-AP00020, the 7-character code an Aplipack controller sends) of line 22.

INSERT INTO tavro_pcp.linha_producao (
  id_linha_producao, codigo_empresa, descricao, ativa, tipo_processo, codigo_fabrica,
  codigo_almoxarifado_producao, utiliza_esteira_automatizada, fornecedor_esteira_automat,
  host_automatizacao, port_automatizacao, timeout_pesagem, imprime_etiqueta_erro,
  id_layout_pre_etq_produto, id_layout_pre_etq_quantidade, id_layout_etq_entrada_desossa,
  id_layout_pre_etq_erro, desativar_controle_pc_produz, permite_selecionar_op,
  lote_abate_etiqueta_op_destino, informar_qtde_pecas, possui_etapas_producao,
  localiza_op_said_prod_codbarra, identifica_produto_produzir, permite_alt_dt_impres_sd_prd)
VALUES
  -- host_automatizacao names the one controller the station accepts
  (21, 1, 'Linha 21 - Controlador Torfresma (conecta na estação)', 1, 'D', '21', 1, 1, 'Torfresma',
   '127.0.0.1', 9121, 3000, 1, NULL, NULL, NULL, 3, 1, 0, 0, 0, 0, 0, 0, 0),
  (22, 1, 'Linha 22 - Controlador Aplipack (a estação conecta)', 1, 'D', '22', 1, 1, 'Aplipack',
   '127.0.0.1', 9122, 3000, 1, NULL, NULL, NULL, 3, 1, 0, 0, 0, 0, 0, 0, 0)
ON CONFLICT DO NOTHING;

INSERT INTO tavro_pcp.usuario_linha_producao (id_linha_producao, usuario)
SELECT l.id_linha_producao, :'demo_user'
  FROM (VALUES (21), (22)) AS l(id_linha_producao)
ON CONFLICT DO NOTHING;

INSERT INTO tavro_pcp.tabela_pcp (
  id_tabela_pcp, codigo_empresa, descricao, prioridade, situacao, operacao, origem,
  data_programacao, id_linha_producao, id_ordem_venda, id_familia, lote_abate_etiqueta)
VALUES
  (210, 1, 'OP de demonstração - Linha 21', 1, 'A', 'P', 'P', current_date::timestamp, 21, 1, NULL, NULL),
  (220, 1, 'OP de demonstração - Linha 22', 1, 'A', 'P', 'P', current_date::timestamp, 22, 1, NULL, NULL)
ON CONFLICT DO NOTHING;

-- 500 boxes a product, 1 to 30 pieces, 5 to 35 kg net (the standard-weight product uses its own
-- range instead).
INSERT INTO tavro_pcp.item_tabela_pcp (
  id_item_tabela_pcp, id_tabela_pcp, sequencial_produto, situacao, prioridade_producao, id_processo,
  quantidade_produzir, quantidade_produzida, tolerancia, tipo_unidade_medida, qtd_minima_pecas,
  qtd_maxima_pecas, limite_minimo_peso, limite_maximo_peso, percentual_variacao_embalagem,
  tara_ordem_producao, tara_embalagem, dias_validade, dias_congelamento, data_etiqueta,
  data_producao, data_abate, imprime_validade, sexo, id_idioma, id_parametro_lote, id_layout_exp,
  id_layout_exp_reprocesso, id_ordem_venda, exige_etiqueta_interna, fator_rastreabilidade_desossa,
  imprime_etiqueta_pallet, id_layout_etiqueta_pallet, quantidade_produzida_pallet,
  unidade_produzida_pallet, enderecar_automaticamente, id_endereco_almoxarifado, pallet_distinto)
SELECT l.primeiro_item + p.id - 1, l.op, p.id, 'A', p.id, NULL,
       500, 0, 0, 'U', 1,
       30, 5, 35, 0,
       NULL, NULL, p.dias_validade, p.dias_congelamento, NULL,
       NULL, NULL, 1, NULL, 14, 1, 2,
       NULL, 1, 0, NULL,
       0, NULL, NULL,
       NULL, 0, NULL, 0
  FROM (VALUES (210, 21001), (220, 21011)) AS l(op, primeiro_item)
 CROSS JOIN (VALUES (1, 30, NULL), (2, 30, NULL), (3, 365, 1)) AS p(id, dias_validade, dias_congelamento)
ON CONFLICT DO NOTHING;

-- 20 pre-labels a line, the three products in turn.
INSERT INTO tavro_pcp.pre_etiqueta (
  id_pre_etiqueta, id_alfa, id_linha_producao, sequencial_produto, id_tabela_pcp, amostra,
  amostra_automatica, data_criacao, ultima_etiqueta_lote)
SELECT l.id * 100000 + n, l.prefixo || lpad(n::text, 5, '0'), l.id, (n - 1) % 3 + 1, l.op, 'N',
       0, localtimestamp(0), 0
  FROM (VALUES (21, 'TF', 210), (22, 'AP', 220)) AS l(id, prefixo, op)
 CROSS JOIN generate_series(1, 20) AS n
ON CONFLICT DO NOTHING;
