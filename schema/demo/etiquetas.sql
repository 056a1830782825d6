-- Demo rows of the label checks and the label's database records (ids 16000 and up): shelves,
-- slaughter lots and records, internal labels, traced receptions, yield and composition
-- families, a lot parameter. Loaded after demo_plant.sql; a second load changes nothing.
--
--   line 16001 deboning ('D'), line 16002 slaughter ('M'), both of company 1
--   products 16001 (KG, group 16001 whose family has a yield material), 16002 (counted in 'UN'),
--            16004 (group 16001 too), 16005 (group 16003)
--   order 16001 (line 16001): items 16011 running, 16012 paused, 16013 concluded, 16014 with
--            manual production, all of product 16001
--   order 16002 (line 16001, generic): item 16021 of 16001, 100 kg + 10 %, 105 kg boxed
--   order 16003 (line 16002, programmed today): item 16031 of 16001 (factor 2, sales order 1,
--            domestic destination) and 16032 of 16004 (factor 2, no sales order); five
--            carcasses of today (4 classified EX or NR, 1 'CL'); boxes 16031-16034: 16001 x 1,
--            16004 x 2, 16005 x 1 (composition of 16001), 16002 x 1 (composition of group 16001)
--            -> remaining pieces of item 16031: 4 x 2 - (1 + 2 + 1 + 1) = 3
--   traced reception 16001: item 16001 of 16001 (100 kg received, 60 kg produced: 40 left),
--            item 16002 of 16002 (UN: never short), item 16003 ignored
--   shelves: 16001 and 16002 of product 16001 (three positions each, corridor A), 16003 loose
--   slaughter records of today: badges 7001A and 7001B (not printed), 7002 (printed)
--   internal labels 16001 and 16002; lot parameter 16001 (lot number 16001)

INSERT INTO tavro_pcp.parametro_lote (id_parametro_lote, numero_lote, operacao) VALUES (16001, '16001', 'PR')
ON CONFLICT DO NOTHING;

INSERT INTO tavro_pcp.familia (id_familia, descricao) VALUES
  (16001, 'Cortes com rendimento'),
  (16003, 'Miúdos')
ON CONFLICT DO NOTHING;
INSERT INTO tavro_pcp.grupo (id_grupo, id_familia, descricao) VALUES
  (16001, 16001, 'Dianteiro'),
  (16003, 16003, 'Miúdos')
ON CONFLICT DO NOTHING;
-- the family's yield raw material: the carcass (material 4 of product 1004)
INSERT INTO tavro_pcp.familia_materia_prima (id_familia, codigo_material) VALUES (16001, 4)
ON CONFLICT DO NOTHING;

INSERT INTO tavro_ven.produto (
  sequencial_produto, codigo_produto, descricao, codigo_linha, codigo_material, codigo_almoxarifado,
  codigo_embalagem, codigo_unidade_medida, id_grupo, id_layout_exp, peso_liquido, peso_bruto,
  tara_producao, permite_peso_padrao, tipo_peso_padrao, variacao_peso_padrao_minimo,
  variacao_peso_padrao_maximo, tipo_classificacao, utiliza_gancheira, tara_gancheira,
  tara_carretilha, dias_validade, calcula_validade_sobre, quantidade_embalagem,
  embalagem_individual, embalagem_coletiva)
VALUES
  (16001, '16001', 'PALETA BOVINA RESFRIADA', 1, 1, 1, 1, 'KG', 16001, 2, 20, 21.2,
   0, 0, NULL, 0, 0, NULL, 0, 0, 0, 30, 'E', 1, 0, 1),
  (16002, '16002', 'BANDEJA DE FIGADO', 1, 1, 1, 1, 'UN', NULL, 2, 1, 1.1,
   0, 0, NULL, 0, 0, NULL, 0, 0, 0, 30, 'E', 1, 0, 1),
  (16004, '16004', 'MUSCULO DIANTEIRO', 1, 1, 1, 1, 'KG', 16001, 2, 20, 21.2,
   0, 0, NULL, 0, 0, NULL, 0, 0, 0, 30, 'E', 1, 0, 1),
  (16005, '16005', 'CORACAO BOVINO', 1, 1, 1, 1, 'KG', 16003, 2, 10, 11.2,
   0, 0, NULL, 0, 0, NULL, 0, 0, 0, 30, 'E', 1, 0, 1)
ON CONFLICT DO NOTHING;
INSERT INTO tavro_ven.produto_pcp (sequencial_produto, id_idioma, descricao) VALUES
  (16001, 14, 'PALETA BOVINA RESFRIADA'),
  (16001, 1, 'CHILLED BEEF SHOULDER')
ON CONFLICT DO NOTHING;

-- Composition: group 16003 counts against product 16001; product 16002 against group 16001.
INSERT INTO tavro_pcp.familia_composicao_produto (id_familia_composicao_produto, sequencial_produto, id_grupo,
                                                  id_grupo_composicao, sequencial_produto_composicao)
VALUES (16001, 16001, NULL, 16003, NULL),
       (16002, NULL, 16001, NULL, 16002)
ON CONFLICT DO NOTHING;

INSERT INTO tavro_pcp.linha_producao (id_linha_producao, codigo_empresa, descricao, ativa, tipo_processo, codigo_fabrica)
VALUES (16001, 1, 'Linha 16001 - Desossa (etiquetas)', 1, 'D', '61'),
       (16002, 1, 'Linha 16002 - Abate (etiquetas)', 1, 'M', '62')
ON CONFLICT DO NOTHING;

-- Label jobs of the demo login record boxes on these lines (they are not automated, so no
-- screen offers them).
INSERT INTO tavro_pcp.usuario_linha_producao (id_linha_producao, usuario)
SELECT l.id_linha_producao, :'demo_user'
  FROM (VALUES (16001), (16002)) AS l(id_linha_producao)
ON CONFLICT DO NOTHING;

INSERT INTO tavro_pcp.tabela_pcp (id_tabela_pcp, codigo_empresa, descricao, prioridade, situacao, operacao, origem,
                                  data_programacao, id_linha_producao, id_ordem_venda)
VALUES (16001, 1, 'OP etiquetas - estados do item', 1, 'A', 'P', 'P', current_date::timestamp, 16001, 1),
       (16002, 1, 'OP etiquetas - genérica', 1, 'A', 'P', 'P', current_date::timestamp, 16001, 1),
       (16003, 1, 'OP etiquetas - abate', 1, 'A', 'P', 'P', current_date::timestamp, 16002, NULL)
ON CONFLICT DO NOTHING;

INSERT INTO tavro_pcp.item_tabela_pcp (id_item_tabela_pcp, id_tabela_pcp, sequencial_produto, situacao,
                                       quantidade_produzir, quantidade_produzida, tolerancia, tipo_unidade_medida,
                                       id_idioma, id_parametro_lote, id_ordem_venda, fator_rastreabilidade_desossa)
VALUES (16011, 16001, 16001, 'A', 500, 0, 0, 'U', 14, 16001, 1, 1),
       (16012, 16001, 16001, 'P', 500, 0, 0, 'U', 14, 16001, 1, 1),
       (16013, 16001, 16001, 'C', 500, 0, 0, 'U', 14, 16001, 1, 1),
       (16014, 16001, 16001, 'A', 500, 5, 0, 'U', 14, 16001, 1, 1),
       (16021, 16002, 16001, 'A', 100, 0, 10, 'P', 14, 16001, 1, 1),
       (16031, 16003, 16001, 'A', 500, 0, 0, 'U', 14, 16001, 1, 2),
       (16032, 16003, 16004, 'A', 500, 0, 0, 'U', 14, 16001, NULL, 2)
ON CONFLICT DO NOTHING;

-- Slaughter: one purchase order, two lots of today; five carcasses and three badges to label.
INSERT INTO tavro_pec.ordem_compra_gado (id_ordem_compra_gado, codigo_empresa, codigo_fornecedor, data_compra,
                                         quantidade_animais)
VALUES (16001, 1, 1, current_date::timestamp - interval '3 days', 10)
ON CONFLICT DO NOTHING;
INSERT INTO tavro_pec.lote_abate (id_lote_abate, id_ordem_compra_gado, codigo_empresa, data_abate, numero_lote,
                                  quantidade_animais)
VALUES (16001, 16001, 1, current_date::timestamp, '16001', 5),
       (16002, 16001, 1, current_date::timestamp, '16002', 5)
ON CONFLICT DO NOTHING;
INSERT INTO tavro_pec.registro_abate (id_registro_abate, id_lote_abate, codigo_empresa, data_abate, cracha,
                                      sequencia_abate, resultado_classificacao, imprimiu, segunda_via)
VALUES (16001, 16001, 1, current_date::timestamp, '6001', 1, 'EX', 0, 0),
       (16002, 16001, 1, current_date::timestamp, '6002', 2, 'EX', 0, 0),
       (16003, 16001, 1, current_date::timestamp, '6003', 3, 'NR', 0, 0),
       (16004, 16002, 1, current_date::timestamp, '6004', 4, 'NR', 0, 0),
       (16005, 16002, 1, current_date::timestamp, '6005', 5, 'CL', 0, 0),
       (16011, 16002, 1, current_date::timestamp, '7001A', 6, 'EX', 0, 0),
       (16012, 16002, 1, current_date::timestamp, '7001B', 7, 'EX', 0, 0),
       (16013, 16002, 1, current_date::timestamp, '7002', 8, 'EX', 1, 0)
ON CONFLICT DO NOTHING;
INSERT INTO tavro_pec.carcaca_pesagem (id_carcaca_pesagem, id_registro_abate, codigo_empresa, banda, peso, data_pesagem)
SELECT 16000 + r, 16000 + r, 1, 1, 120, localtimestamp(0)
  FROM generate_series(1, 5) AS r
ON CONFLICT DO NOTHING;

-- Boxes already made: the reception's and one produced from it, the generic item's 105 kg, and
-- order 16003's boxes.
INSERT INTO tavro_ven.recepcao_produto (id_recepcao_produto, codigo_empresa, data_recepcao)
VALUES (16001, 1, current_date::timestamp - interval '2 days')
ON CONFLICT DO NOTHING;
INSERT INTO tavro_pcp.recepcao_item_rastreado (id_recepcao_item_rastreado, id_recepcao_produto, sequencial_produto,
                                               ignorar_recepcao, codigo_sif, lote)
VALUES (16001, 16001, 16001, 0, '999', 'R16001'),
       (16002, 16001, 16002, 0, '999', 'R16002'),
       (16003, 16001, 16001, 1, '999', 'R16003')
ON CONFLICT DO NOTHING;
INSERT INTO tavro_pcp.lote_entrada (id_lote_entrada, numero_caixa, data_producao, sequencial_produto, peso, quantidade,
                                    id_tabela_pcp, id_item_tabela_pcp, id_rastreio_origem, id_item_recepcao_produto,
                                    producao, cancelado)
VALUES (16001, 'R16001-1', current_date::timestamp - interval '2 days', 16001, 100, 10, NULL, NULL, 16001, 16001, 0, 0),
       (16002, 'R16001-2', current_date::timestamp, 16001, 60, 6, 16001, 16011, 16001, NULL, 1, 0),
       (16003, 'R16002-1', current_date::timestamp - interval '2 days', 16002, 5, 5, NULL, NULL, 16002, 16002, 0, 0),
       (16004, 'R16003-1', current_date::timestamp - interval '2 days', 16001, 100, 10, NULL, NULL, 16003, 16003, 0, 0),
       (16021, 'G16021-1', current_date::timestamp, 16001, 105, 5, 16002, 16021, NULL, NULL, 1, 0),
       (16031, 'M16031-1', current_date::timestamp, 16001, 10, 1, 16003, 16031, NULL, NULL, 1, 0),
       (16032, 'M16032-1', current_date::timestamp, 16004, 10, 2, 16003, 16032, NULL, NULL, 1, 0),
       (16033, 'M16033-1', current_date::timestamp, 16005, 10, 1, 16003, NULL, NULL, NULL, 1, 0),
       (16034, 'M16034-1', current_date::timestamp, 16002, 10, 1, 16003, NULL, NULL, NULL, 1, 0)
ON CONFLICT DO NOTHING;

-- Shelves: two of product 16001 in corridor A, one loose in corridor B; three positions each.
INSERT INTO tavro_pcp.prateleira (id_prateleira, numero_prateleira, corredor, sequencial_produto, descricao)
VALUES (16001, 1, 'A', 16001, 'Prateleira A1 - paleta'),
       (16002, 2, 'A', 16001, 'Prateleira A2 - paleta'),
       (16003, 1, 'B', NULL, 'Prateleira B1 - avulsa')
ON CONFLICT DO NOTHING;
INSERT INTO tavro_pcp.item_prateleira (id_item_prateleira, id_prateleira, ordem, id_lote_entrada)
SELECT p * 10 + o + 16000 - 10, 16000 + p, o, NULL
  FROM generate_series(1, 3) AS p CROSS JOIN generate_series(1, 3) AS o
ON CONFLICT DO NOTHING;

INSERT INTO tavro_pcp.etiqueta_interna (id_etiqueta_interna, id_lote_entrada, sequencial_produto, codigo_barras,
                                        data_criacao)
VALUES (16001, NULL, 16001, 'EI16001', localtimestamp(0)),
       (16002, NULL, 16001, 'EI16002', localtimestamp(0))
ON CONFLICT DO NOTHING;

-- The entry sequence moves past the entries above, as the plant's own load does for its rows.
SELECT setval('tavro_pcp.sq_lote_entrada', (SELECT max(id_lote_entrada) FROM tavro_pcp.lote_entrada))
 WHERE (SELECT max(id_lote_entrada) FROM tavro_pcp.lote_entrada)
       > (SELECT coalesce(last_value, 0) FROM pg_sequences
           WHERE schemaname = 'tavro_pcp' AND sequencename = 'sq_lote_entrada');
