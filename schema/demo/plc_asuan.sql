-- The "Asuan" demo line of the OPC UA PLC: line 31, whose boxes a PLC announces through its tags
-- (the station's plc_tag_* parameters; scripts/run-station.sh --linha 31 points them at the PLC
-- simulator). Its order 310 takes the three demo products; 20 pre-labels wait to be boxed
-- (ids 3100001 to 3100020, the products in turn).
INSERT INTO tavro_pcp.linha_producao (
  id_linha_producao, codigo_empresa, descricao, ativa, tipo_processo, codigo_fabrica,
  codigo_almoxarifado_producao, utiliza_esteira_automatizada, fornecedor_esteira_automat,
  host_automatizacao, port_automatizacao, timeout_pesagem, imprime_etiqueta_erro,
  id_layout_pre_etq_produto, id_layout_pre_etq_quantidade, id_layout_etq_entrada_desossa,
  id_layout_pre_etq_erro, desativar_controle_pc_produz, permite_selecionar_op,
  lote_abate_etiqueta_op_destino, informar_qtde_pecas, possui_etapas_producao,
  localiza_op_said_prod_codbarra, identifica_produto_produzir, permite_alt_dt_impres_sd_prd)
VALUES
  (31, 1, 'Linha 31 - Esteira Asuan (CLP OPC UA)', 1, 'D', '31', 1, 1, 'Asuan', NULL, NULL, 3000, 0,
   NULL, NULL, NULL, 3, 1, 0, 0, 0, 0, 0, 0, 0)
ON CONFLICT DO NOTHING;

INSERT INTO tavro_pcp.usuario_linha_producao (id_linha_producao, usuario)
VALUES (31, :'demo_user')
ON CONFLICT DO NOTHING;

INSERT INTO tavro_pcp.tabela_pcp (
  id_tabela_pcp, codigo_empresa, descricao, prioridade, situacao, operacao, origem,
  data_programacao, id_linha_producao, id_ordem_venda, id_familia, lote_abate_etiqueta)
VALUES (310, 1, 'OP de demonstração - Linha 31', 1, 'A', 'P', 'P', current_date::timestamp, 31, 1, NULL, NULL)
ON CONFLICT DO NOTHING;

INSERT INTO tavro_pcp.item_tabela_pcp (
  id_item_tabela_pcp, id_tabela_pcp, sequencial_produto, situacao, prioridade_producao, id_processo,
  quantidade_produzir, quantidade_produzida, tolerancia, tipo_unidade_medida, qtd_minima_pecas,
  qtd_maxima_pecas, limite_minimo_peso, limite_maximo_peso, percentual_variacao_embalagem,
  tara_ordem_producao, tara_embalagem, dias_validade, dias_congelamento, data_etiqueta,
  data_producao, data_abate, imprime_validade, sexo, id_idioma, id_parametro_lote, id_layout_exp,
  id_layout_exp_reprocesso, id_ordem_venda, exige_etiqueta_interna, fator_rastreabilidade_desossa,
  imprime_etiqueta_pallet, id_layout_etiqueta_pallet, quantidade_produzida_pallet,
  unidade_produzida_pallet, enderecar_automaticamente, id_endereco_almoxarifado, pallet_distinto)
SELECT 31000 + p.id, 310, p.id, 'A', p.id, NULL,
       500, 0, 0, 'U', 1,
       30, 5, 35, 0,
       NULL, NULL, p.dias_validade, p.dias_congelamento, NULL,
       NULL, NULL, 1, NULL, 14, 1, 2,
       NULL, 1, 0, NULL,
       0, NULL, NULL,
       NULL, 0, NULL, 0
  FROM (VALUES (1, 30, NULL), (2, 30, NULL), (3, 365, 1)) AS p(id, dias_validade, dias_congelamento)
ON CONFLICT DO NOTHING;

INSERT INTO tavro_pcp.pre_etiqueta (
  id_pre_etiqueta, id_alfa, id_linha_producao, sequencial_produto, id_tabela_pcp, amostra,
  amostra_automatica, data_criacao, ultima_etiqueta_lote)
SELECT 3100000 + n, 'P' || (3100000 + n)::text, 31, (n - 1) % 3 + 1, 310, 'N', 0, localtimestamp(0), 0
  FROM generate_series(1, 20) AS n
ON CONFLICT DO NOTHING;
