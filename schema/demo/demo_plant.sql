-- Demo plant: one company with four automated lines (one per kind of line equipment), a
-- packing station, products, today's production orders, pre-labels waiting to be boxed and the
-- label layouts. Loaded after the schema, in the same transaction, with the psql variables
-- demo_user (login role allowed on the lines, as session_user reports it) and demo_station
-- (workstation name). Fixed ids and ON CONFLICT DO NOTHING make a second load change nothing;
-- every date is taken from the day of loading.
--
-- Ids: company 1; lines 1 Torfresma (station listens on 9101), 2 Aplipack (controller at
-- 127.0.0.1:9102), 3 Asuan (PLC through OPC), 4 serial reader COM2 and scale COM3; station
-- parameters 1 with scale items 1 (serial, default) and 2 (TCP 127.0.0.1:9200); layouts 1
-- (field definitions, box), 2 (ZPL templates, box), 3 (ZPL templates, error label); orders
-- 101-104 (one per line) with items 10n1-10n3 for products 1-3; pre-labels n00001-n00020 of
-- line n.

-- Company, with its logo for reports.
INSERT INTO tavro_fis.empresa (codigo_empresa, razao_social, fantasia, cnpj, inscricao_estadual, sif, logotipo)
VALUES (1, 'FRIGORIFICO DEMONSTRACAO LTDA', 'Frigorífico Demo', '00.000.000/0001-91', 'ISENTO', '1234',
        decode('iVBORw0KGgoAAAANSUhEUgAAAEAAAAAYCAIAAADF1mwTAAAAQUlEQVR42u3XMQ0AIAxFwYpgZkY7JsEDA2nhXmrgpp/GKl48ApitHx8AAABAHsC4GAAAAABAPoAlBgAA+PSpr9sGIxrFdj69ekkAAAAASUVORK5CYII=', 'base64'))
ON CONFLICT DO NOTHING;

INSERT INTO tavro.empresas_permitidas (codigo_empresa) VALUES (1) ON CONFLICT DO NOTHING;

INSERT INTO tavro.config_tavro (id_config, utiliza_rendimento) VALUES (1, 0) ON CONFLICT DO NOTHING;

INSERT INTO tavro_pec.parametros (codigo_empresa, habilitado_ue) VALUES (1, 0) ON CONFLICT DO NOTHING;

-- Stock: movement types of production, reprocessing and reclassification, and the finished-goods store.
INSERT INTO tavro_mat.tipo_movimentacao (codigo_tipo_movimentacao, descricao, codigo_especie) VALUES
  (1, 'Entrada de produção', 'PRD'),
  (2, 'Entrada de reprocessamento', 'REP'),
  (3, 'Entrada de reclassificação', 'RCL')
ON CONFLICT DO NOTHING;

INSERT INTO tavro_mat.almoxarifado (codigo_almoxarifado, codigo_empresa, descricao)
VALUES (1, 1, 'Câmara de produtos acabados')
ON CONFLICT DO NOTHING;

INSERT INTO tavro_mat.parametro_materiais (codigo_empresa, dias_futuros_estoque) VALUES (1, 30)
ON CONFLICT DO NOTHING;

-- Production parameters: the company's default order is 120 (a generic order of line 12), the
-- production day starts at midnight, no production control; trolleys weigh 2 kg and hooks 0.5 kg.
INSERT INTO tavro_pcp.parametros (
  codigo_empresa, id_tabela_pcp, utiliza_controle_producao, producao, reprocessamento, reclassificacao,
  miudos, desossa, tipo_mov_industrializado, hora_inicio_dia, atualiza_tara_embalagem,
  informar_layout_reprocesso, impressao_automatica_producao, impressao_automatica_miudos,
  impressao_automatica_tendal, utiliza_estocagem_producao, utiliza_estocagem_miudos,
  tara_carretilha, tara_gancheira, desmontar_pallet_ler_etq_exp, imprime_lote_abate_testeira,
  utiliza_controle_paradas)
VALUES (1, 120, 0, 1, 2, 3, 1, 1, 1, '00:00', 0, 0, 1, 0, 0, 0, 0, 2.000, 0.500, 0, 0, 0)
ON CONFLICT DO NOTHING;

-- Box numbers: eight digits followed by the line's factory code.
INSERT INTO tavro_pcp.parametro_numero_etiqueta (codigo_empresa, formato_numero_caixa, imprime_empresa)
VALUES (1, NULL, 1)
ON CONFLICT DO NOTHING;

INSERT INTO tavro_pcp.parametro_lote (id_parametro_lote, numero_lote, operacao) VALUES (1, '1', 'PR')
ON CONFLICT DO NOTHING;

-- Label layouts: 1 = box label by field definitions (one ZPL command line per register, single-byte
-- code page), 2 = box label as ZPL templates for 203, 300 and 600 dpi printers, 3 = error label
-- (the job's box number is the id of the refused box's cycle log row).
INSERT INTO tavro_ven.layout_exp (id_layout_exp, descricao, prefixo, extensao, tipo, id_idioma, sql, ativo,
                                  novo_layout, layout_etiqueta, layout_etiqueta_300dpi, layout_etiqueta_600dpi)
VALUES
  (1, 'Etiqueta de caixa (campos)', 'ETQ', NULL, 'E', 14, $sql$SELECT translate(p.descricao, '^~', '  ')          AS "DESCRICAO",
       p.codigo_produto                             AS "CODIGO_PRODUTO",
       l.peso                                       AS "PESO_LIQUIDO",
       l.peso + coalesce(l.tara_total, 0)           AS "PESO_BRUTO",
       l.quantidade                                 AS "QUANTIDADE",
       l.data_producao                              AS "DATA_PRODUCAO",
       l.data_validade                              AS "DATA_VALIDADE",
       l.numero_caixa                               AS "NUMERO_CAIXA",
       translate(coalesce(e.razao_social, ''), '^~', '  ') AS "EMPRESA",
       coalesce(e.sif, '')                          AS "SIF"
  FROM tavro_pcp.lote_entrada l
  JOIN tavro_ven.produto p ON p.sequencial_produto = l.sequencial_produto
  LEFT JOIN tavro_pcp.linha_producao lp ON lp.id_linha_producao = l.id_linha_producao
  LEFT JOIN tavro_fis.empresa e ON e.codigo_empresa = lp.codigo_empresa
 WHERE l.numero_caixa = :NUMERO_CAIXA
 ORDER BY l.id_lote_entrada DESC
 LIMIT 1$sql$, 1, 0, NULL, NULL, NULL),
  (2, 'Etiqueta de caixa (ZPL)', 'ETQ', NULL, 'E', 14, $sql$SELECT translate(p.descricao, '^~', '  ')          AS "DESCRICAO",
       p.codigo_produto                             AS "CODIGO_PRODUTO",
       replace(to_char(l.peso, 'FM99990.000'), '.', ',') AS "PESO_LIQUIDO",
       replace(to_char(l.peso + coalesce(l.tara_total, 0), 'FM99990.000'), '.', ',') AS "PESO_BRUTO",
       to_char(l.quantidade, 'FM99990')             AS "QUANTIDADE",
       to_char(l.data_producao, 'DD/MM/YYYY')       AS "DATA_PRODUCAO",
       to_char(l.data_validade, 'DD/MM/YYYY')       AS "DATA_VALIDADE",
       l.numero_caixa                               AS "NUMERO_CAIXA",
       translate(coalesce(e.razao_social, ''), '^~', '  ') AS "EMPRESA",
       coalesce(e.sif, '')                          AS "SIF"
  FROM tavro_pcp.lote_entrada l
  JOIN tavro_ven.produto p ON p.sequencial_produto = l.sequencial_produto
  LEFT JOIN tavro_pcp.linha_producao lp ON lp.id_linha_producao = l.id_linha_producao
  LEFT JOIN tavro_fis.empresa e ON e.codigo_empresa = lp.codigo_empresa
 WHERE l.numero_caixa = :NUMERO_CAIXA
 ORDER BY l.id_lote_entrada DESC
 LIMIT 1$sql$, 1, 1,
   $zpl$^XA
^CI28
^PW812
^FO30,30^A0N,30,30^FD<<EMPRESA>>^FS
^FO30,65^A0N,22,22^FDSIF <<SIF>>^FS
^FO30,110^A0N,40,40^FD<<DESCRICAO>>^FS
^FO30,165^A0N,28,28^FDProduto <<CODIGO_PRODUTO>>^FS
^FO30,205^A0N,28,28^FDPeso líquido <<PESO_LIQUIDO>> kg    Peso bruto <<PESO_BRUTO>> kg^FS
^FO30,245^A0N,28,28^FDPeças <<QUANTIDADE>>^FS
^FO30,285^A0N,28,28^FDProdução <<DATA_PRODUCAO>>    Validade <<DATA_VALIDADE>>^FS
^FO30,340^BY2^BCN,100,Y,N,N^FD<<NUMERO_CAIXA>>^FS
^XZ$zpl$,
   $zpl$^XA
^CI28
^PW1218
^FO45,45^A0N,45,45^FD<<EMPRESA>>^FS
^FO45,98^A0N,33,33^FDSIF <<SIF>>^FS
^FO45,165^A0N,60,60^FD<<DESCRICAO>>^FS
^FO45,248^A0N,42,42^FDProduto <<CODIGO_PRODUTO>>^FS
^FO45,308^A0N,42,42^FDPeso líquido <<PESO_LIQUIDO>> kg    Peso bruto <<PESO_BRUTO>> kg^FS
^FO45,368^A0N,42,42^FDPeças <<QUANTIDADE>>^FS
^FO45,428^A0N,42,42^FDProdução <<DATA_PRODUCAO>>    Validade <<DATA_VALIDADE>>^FS
^FO45,510^BY3^BCN,150,Y,N,N^FD<<NUMERO_CAIXA>>^FS
^XZ$zpl$,
   $zpl$^XA
^CI28
^PW2436
^FO90,90^A0N,90,90^FD<<EMPRESA>>^FS
^FO90,195^A0N,66,66^FDSIF <<SIF>>^FS
^FO90,330^A0N,120,120^FD<<DESCRICAO>>^FS
^FO90,495^A0N,84,84^FDProduto <<CODIGO_PRODUTO>>^FS
^FO90,615^A0N,84,84^FDPeso líquido <<PESO_LIQUIDO>> kg    Peso bruto <<PESO_BRUTO>> kg^FS
^FO90,735^A0N,84,84^FDPeças <<QUANTIDADE>>^FS
^FO90,855^A0N,84,84^FDProdução <<DATA_PRODUCAO>>    Validade <<DATA_VALIDADE>>^FS
^FO90,1020^BY6^BCN,300,Y,N,N^FD<<NUMERO_CAIXA>>^FS
^XZ$zpl$),
  (3, 'Etiqueta de erro da produção automática (ZPL)', 'ERR', NULL, 'E', 14, $sql$SELECT to_char(pa.id_producao_automatica, 'FM99999999999990') AS "REGISTRO",
       coalesce(substr(pa.mensagem_erro, 1, 10), '')               AS "CODIGO",
       translate(coalesce(pa.mensagem_erro, ''), '^~', '  ')       AS "MENSAGEM",
       translate(coalesce(pa.string_plc, ''), '^~', '  ')          AS "STRING_PLC",
       translate(coalesce(lp.descricao, ''), '^~', '  ')           AS "LINHA",
       to_char(pa.data_criacao, 'DD/MM/YYYY HH24"h"MI')            AS "DATA_CRIACAO"
  FROM tavro_pcp.producao_automatica pa
  LEFT JOIN tavro_pcp.linha_producao lp ON lp.id_linha_producao = pa.id_linha_producao
 WHERE pa.id_producao_automatica = CAST(:NUMERO_CAIXA AS bigint)$sql$, 1, 1,
   $zpl$^XA
^CI28
^PW812
^FO30,30^A0N,56,56^FDCAIXA REJEITADA^FS
^FO30,100^A0N,40,40^FD<<CODIGO>>^FS
^FO30,150^A0N,26,26^FB750,4,0,L^FD<<MENSAGEM>>^FS
^FO30,270^A0N,22,22^FD<<LINHA>>    <<DATA_CRIACAO>>^FS
^FO30,300^A0N,22,22^FDLeitura <<STRING_PLC>>^FS
^FO30,340^BY2^BCN,80,Y,N,N^FD<<REGISTRO>>^FS
^XZ$zpl$,
   $zpl$^XA
^CI28
^PW1218
^FO45,45^A0N,84,84^FDCAIXA REJEITADA^FS
^FO45,150^A0N,60,60^FD<<CODIGO>>^FS
^FO45,225^A0N,39,39^FB1125,4,0,L^FD<<MENSAGEM>>^FS
^FO45,405^A0N,33,33^FD<<LINHA>>    <<DATA_CRIACAO>>^FS
^FO45,450^A0N,33,33^FDLeitura <<STRING_PLC>>^FS
^FO45,510^BY3^BCN,120,Y,N,N^FD<<REGISTRO>>^FS
^XZ$zpl$,
   $zpl$^XA
^CI28
^PW2436
^FO90,90^A0N,168,168^FDCAIXA REJEITADA^FS
^FO90,300^A0N,120,120^FD<<CODIGO>>^FS
^FO90,450^A0N,78,78^FB2250,4,0,L^FD<<MENSAGEM>>^FS
^FO90,810^A0N,66,66^FD<<LINHA>>    <<DATA_CRIACAO>>^FS
^FO90,900^A0N,66,66^FDLeitura <<STRING_PLC>>^FS
^FO90,1020^BY6^BCN,240,Y,N,N^FD<<REGISTRO>>^FS
^XZ$zpl$)
ON CONFLICT DO NOTHING;

INSERT INTO tavro_ven.layout_exp_registro (id_layout_exp_registro, id_layout_exp, ordem, fixo) VALUES
  (101, 1, 1, 0),
  (102, 1, 2, 0),
  (103, 1, 3, 0),
  (104, 1, 4, 1),
  (105, 1, 5, 0),
  (106, 1, 6, 0),
  (107, 1, 7, 0),
  (108, 1, 8, 0),
  (109, 1, 9, 0)
ON CONFLICT DO NOTHING;

INSERT INTO tavro_ven.layout_exp_campo (id_layout_exp_campo, id_layout_exp_registro, ordem, nome, tipo,
                                        conteudo, formato, tamanho, elimina_espaco_vazio) VALUES
  (1011, 101, 1, 'inicio', 'C', '^XA^CI27^PW812', NULL, NULL, 0),
  (1021, 102, 1, 'empresa_ini', 'C', '^FO30,30^A0N,30,30^FD', NULL, NULL, 0),
  (1022, 102, 2, 'empresa', 'V', 'EMPRESA', NULL, NULL, 1),
  (1023, 102, 3, 'empresa_fim', 'C', '^FS', NULL, NULL, 0),
  (1031, 103, 1, 'descricao_ini', 'C', '^FO30,110^A0N,40,40^FD', NULL, NULL, 0),
  (1032, 103, 2, 'descricao', 'V', 'DESCRICAO', NULL, NULL, 1),
  (1033, 103, 3, 'descricao_fim', 'C', '^FS', NULL, NULL, 0),
  (1041, 104, 1, 'produto_ini', 'C', '^FO30,165^A0N,28,28^FDProduto ', NULL, 30, 0),
  (1042, 104, 2, 'codigo_produto', 'V', 'CODIGO_PRODUTO', NULL, 9, 0),
  (1043, 104, 3, 'produto_fim', 'C', '^FS', NULL, 3, 0),
  (1051, 105, 1, 'peso_ini', 'C', '^FO30,205^A0N,28,28^FDPeso líquido ', NULL, NULL, 0),
  (1052, 105, 2, 'peso_liquido', 'V', 'PESO_LIQUIDO', '99990D000', NULL, 1),
  (1053, 105, 3, 'peso_meio', 'C', ' kg    Peso bruto ', NULL, NULL, 0),
  (1054, 105, 4, 'peso_bruto', 'V', 'PESO_BRUTO', '99990D000', NULL, 1),
  (1055, 105, 5, 'peso_fim', 'C', ' kg^FS', NULL, NULL, 0),
  (1061, 106, 1, 'pecas_ini', 'C', '^FO30,245^A0N,28,28^FDPeças ', NULL, NULL, 0),
  (1062, 106, 2, 'quantidade', 'V', 'QUANTIDADE', '99990', NULL, 1),
  (1063, 106, 3, 'pecas_fim', 'C', '^FS', NULL, NULL, 0),
  (1071, 107, 1, 'datas_ini', 'C', '^FO30,285^A0N,28,28^FDProdução ', NULL, NULL, 0),
  (1072, 107, 2, 'data_producao', 'V', 'DATA_PRODUCAO', 'DD/MM/YYYY', NULL, 1),
  (1073, 107, 3, 'datas_meio', 'C', '    Validade ', NULL, NULL, 0),
  (1074, 107, 4, 'data_validade', 'V', 'DATA_VALIDADE', 'DD/MM/YYYY', NULL, 1),
  (1075, 107, 5, 'datas_fim', 'C', '^FS', NULL, NULL, 0),
  (1081, 108, 1, 'caixa_ini', 'C', '^FO30,340^BY2^BCN,100,Y,N,N^FD', NULL, NULL, 0),
  (1082, 108, 2, 'numero_caixa', 'V', 'NUMERO_CAIXA', NULL, NULL, 1),
  (1083, 108, 3, 'caixa_fim', 'C', '^FS', NULL, NULL, 0),
  (1091, 109, 1, 'fim', 'C', '^XZ', NULL, NULL, 0)
ON CONFLICT DO NOTHING;

-- Production lines, one per kind of line equipment; all active, automated and of company 1.
-- tipo_processo 'D' makes the boxes production ('P') entries; the factory code ends the box number.
INSERT INTO tavro_pcp.linha_producao (
  id_linha_producao, codigo_empresa, descricao, ativa, tipo_processo, codigo_fabrica,
  codigo_almoxarifado_producao, utiliza_esteira_automatizada, fornecedor_esteira_automat,
  host_automatizacao, port_automatizacao, timeout_pesagem, imprime_etiqueta_erro,
  id_layout_pre_etq_produto, id_layout_pre_etq_quantidade, id_layout_etq_entrada_desossa,
  id_layout_pre_etq_erro, desativar_controle_pc_produz, permite_selecionar_op,
  lote_abate_etiqueta_op_destino, informar_qtde_pecas, possui_etapas_producao,
  localiza_op_said_prod_codbarra, identifica_produto_produzir, permite_alt_dt_impres_sd_prd)
VALUES
  -- the controller connects to the station, which listens on port_automatizacao
  (1, 1, 'Linha 1 - Esteira Torfresma', 1, 'D', '1', 1, 1, 'Torfresma', NULL, 9101, 3000, 1,
   NULL, NULL, NULL, 3, 1, 0, 0, 0, 0, 0, 0, 0),
  -- the station connects to the controller
  (2, 1, 'Linha 2 - Esteira Aplipack', 1, 'D', '2', 1, 1, 'Aplipack', '127.0.0.1', 9102, 3000, 1,
   NULL, NULL, NULL, 3, 1, 0, 0, 0, 0, 0, 0, 0),
  -- boxes announced by the PLC through the OPC client (tags in the station parameters)
  (3, 1, 'Linha 3 - Esteira Asuan (CLP)', 1, 'D', '3', 1, 1, 'Asuan', NULL, NULL, 3000, 1,
   NULL, NULL, NULL, 3, 1, 0, 0, 0, 0, 0, 0, 0),
  -- the station's own barcode reader and scale on serial ports
  (4, 1, 'Linha 4 - Leitor e balança serial', 1, 'D', '4', 1, 1, 'Serial', NULL, NULL, 3000, 1,
   NULL, NULL, NULL, 3, 1, 0, 0, 0, 0, 0, 0, 0)
ON CONFLICT DO NOTHING;

-- The serial line's target pace: a box every 45 seconds (the column came with schema version 3;
-- a plant loaded at an earlier version gets none).
DO $$
BEGIN
  IF EXISTS (SELECT 1 FROM information_schema.columns
              WHERE table_schema = 'tavro_pcp' AND table_name = 'linha_producao'
                AND column_name = 'caixas_hora_meta') THEN
    EXECUTE 'UPDATE tavro_pcp.linha_producao SET caixas_hora_meta = 80'
            ' WHERE id_linha_producao = 4 AND caixas_hora_meta IS NULL';
  END IF;
END
$$;

-- The demo login may run every line.
INSERT INTO tavro_pcp.usuario_linha_producao (id_linha_producao, usuario)
SELECT l.id_linha_producao, :'demo_user'
  FROM (VALUES (1), (2), (3), (4)) AS l(id_linha_producao)
ON CONFLICT DO NOTHING;

-- Destinations: the domestic market (no batches), and an export market that separates boxes
-- into batches of at most 200 kg (a batch also closes after half a day without boxes); no sampling.
INSERT INTO tavro_pec.destino_abate (
  id_destino_abate, descricao, sigla, mercado_interno, tipo_destino, modelo_rastreabilidade,
  utiliza_controle_peca, exige_etiqueta_interna, utiliza_separacao_lote, qtde_maxima_kg_lote,
  formatacao_lote, tempo_parada_lote, controle_lote_por_op, utiliza_coleta_lote,
  coleta_primeira_caixa_lote, coleta_ultima_caixa_lote, coleta_aleatoria_caixa_lote,
  qtde_caixa_coleta_lote)
VALUES
  (1, 'Mercado interno', 'MI', 1, 'D', 'N', 0, 0, 0, NULL, NULL, NULL, 0, 0, 0, 0, 0, 0),
  (2, 'Exportação com lotes de separação', 'EXP', 0, 'E', 'S', 0, 0, 1, 200, NULL, 0.5, 0, 0, 0, 0, 0, 0)
ON CONFLICT DO NOTHING;

INSERT INTO tavro_ven.ordem_venda (id_ordem_venda, codigo_empresa, codigo_cliente, data_emissao, id_destino_abate)
VALUES (1, 1, 1, current_date, 1),
       (2, 1, 2, current_date, 2)
ON CONFLICT DO NOTHING;

-- Products: a regular cut, a cut sold at standard weight (18 kg, accepted from 17.5 to 18.5 kg
-- net) and a frozen cut packed in plastic inside its box.
INSERT INTO tavro_ven.linha (codigo_linha, descricao, origem) VALUES
  (1, 'Cortes bovinos resfriados', 'P'),
  (2, 'Cortes bovinos congelados', 'P')
ON CONFLICT DO NOTHING;

-- The plastic-packed box also wraps each piece (100 g a piece): with 3 pieces its packed tare is
-- 1.2 + 0.3 = 1.5 kg, of which the 1.2 kg box is replaced by the 0.1 kg bag.
INSERT INTO tavro_ven.embalagem (codigo_embalagem, descricao, peso, utiliza_embalagem_plastica, peso_embalagem_plastica,
                                 peso_embalagem_peca)
VALUES (1, 'Caixa de papelão 30 kg', 1.200, 0, 0, 0),
       (2, 'Caixa de papelão com saco plástico', 1.200, 1, 0.100, 0.100)
ON CONFLICT DO NOTHING;

INSERT INTO tavro_mat.material (codigo_material, descricao, codigo_almoxarifado, id_layout_exp) VALUES
  (1, 'Picanha bovina', 1, 2),
  (2, 'Contrafilé bovino', 1, 2),
  (3, 'Acém bovino', 1, 2)
ON CONFLICT DO NOTHING;

INSERT INTO tavro_ven.produto (
  sequencial_produto, codigo_produto, descricao, codigo_linha, codigo_material, codigo_almoxarifado,
  codigo_embalagem, codigo_unidade_medida, id_grupo, id_layout_exp, peso_liquido, peso_bruto,
  tara_producao, permite_peso_padrao, tipo_peso_padrao, variacao_peso_padrao_minimo,
  variacao_peso_padrao_maximo, tipo_classificacao, utiliza_gancheira, tara_gancheira,
  tara_carretilha, dias_validade, calcula_validade_sobre, quantidade_embalagem,
  embalagem_individual, embalagem_coletiva)
VALUES
  (1, '1001', 'PICANHA BOVINA RESFRIADA', 1, 1, 1, 1, 'KG', NULL, 2, 20.000, 21.200,
   0, 0, NULL, 0, 0, NULL, 0, 0, 0, 30, 'E', 1, 0, 1),
  (2, '1002', 'CONTRAFILE BOVINO RESFRIADO PESO PADRAO', 1, 2, 1, 1, 'KG', NULL, 2, 18.000, 19.200,
   0, 1, 'V', 0.500, 0.500, NULL, 0, 0, 0, 30, 'E', 1, 0, 1),
  (3, '1003', 'ACEM BOVINO CONGELADO', 2, 3, 1, 2, 'KG', NULL, 2, 25.000, 26.200,
   0, 0, NULL, 0, 0, NULL, 0, 0, 0, 365, 'E', 1, 0, 1)
ON CONFLICT DO NOTHING;

-- Label descriptions in the label language (14).
INSERT INTO tavro_ven.produto_pcp (sequencial_produto, id_idioma, descricao) VALUES
  (1, 14, 'PICANHA BOVINA RESFRIADA'),
  (2, 14, 'CONTRAFILÉ BOVINO RESFRIADO'),
  (3, 14, 'ACÉM BOVINO CONGELADO')
ON CONFLICT DO NOTHING;

-- Today's production orders, one per line, each with an active item per product: 500 boxes,
-- 1 to 30 pieces, 5 to 35 kg net (the standard-weight product uses its own range instead).
-- Line 4's frozen product goes to the export destination, whose boxes are batched.
INSERT INTO tavro_pcp.tabela_pcp (
  id_tabela_pcp, codigo_empresa, descricao, prioridade, situacao, operacao, origem,
  data_programacao, id_linha_producao, id_ordem_venda, id_familia, lote_abate_etiqueta)
SELECT 100 + l.id, 1, 'OP de demonstração - ' || l.descricao, 1, 'A', 'P', 'P',
       current_date::timestamp, l.id, l.id_ordem_venda, NULL, NULL
  FROM (VALUES (1, 'Linha 1', 1), (2, 'Linha 2', 1), (3, 'Linha 3', 1), (4, 'Linha 4', NULL))
       AS l(id, descricao, id_ordem_venda)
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
SELECT (100 + l.id) * 10 + p.id, 100 + l.id, p.id, 'A', p.id, NULL,
       500, 0, 0, 'U', 1,
       30, 5, 35, 0,
       NULL, NULL, p.dias_validade, p.dias_congelamento, NULL,
       NULL, NULL, 1, NULL, 14, 1, l.id_layout_exp,
       NULL, CASE WHEN l.id = 4 AND p.id = 3 THEN 2 ELSE 1 END, 0, NULL,
       0, NULL, NULL,
       NULL, 0, NULL, 0
  FROM (VALUES (1, 2), (2, 2), (3, 2), (4, 1)) AS l(id, id_layout_exp)
 CROSS JOIN (VALUES (1, 30, NULL), (2, 30, NULL), (3, 365, 1)) AS p(id, dias_validade, dias_congelamento)
ON CONFLICT DO NOTHING;

-- Pre-labels waiting to be boxed: 20 per line (ids n00001 to n00020 on line n), the three
-- products in turn. id_alfa is the 7-character code an Aplipack controller sends.
INSERT INTO tavro_pcp.pre_etiqueta (
  id_pre_etiqueta, id_alfa, id_linha_producao, sequencial_produto, id_tabela_pcp, amostra,
  amostra_automatica, data_criacao, ultima_etiqueta_lote)
SELECT l.id * 100000 + n, 'P' || (l.id * 100000 + n)::text, l.id, (n - 1) % 3 + 1, 100 + l.id, 'N',
       0, localtimestamp(0), 0
  FROM generate_series(1, 4) AS l(id)
 CROSS JOIN generate_series(1, 20) AS n
ON CONFLICT DO NOTHING;

-- The item checks' paths. Lines 11-16 are serial lines of their own; their pre-labels (ids
-- n00001-n00020 on line n) can be read at any station, since a box is judged on its pre-label's
-- line:
--   11  two orders of the day, 112 (priority 1) before 111 (priority 2); 112's item of the
--       trolley product 1004 has a production date of its own (yesterday); the item of 1002 is
--       concluded (1002 finds no order here)
--   12  process type "I": the priority query is used even though the company's default order
--       (120, generic) runs here; order 122, programmed for tomorrow, comes first by priority
--   13  process type "RE": the order of the station's previous item is used
--   14  export destination 3: batches of 100 kg with first-box, last-box and two periodic samples;
--       pre-label 1400019 is marked as a sample not yet collected, 1400020 as collected
--   15  destination 4: batches per order (143 started before 142, both of the day)
--   16  destination 5: raw-material piece control; three deboning weighings entered order 161,
--       so its boxes of 1005 may hold 3 pieces in all
INSERT INTO tavro_pcp.linha_producao (
  id_linha_producao, codigo_empresa, descricao, ativa, tipo_processo, codigo_fabrica,
  codigo_almoxarifado_producao, utiliza_esteira_automatizada, fornecedor_esteira_automat,
  timeout_pesagem, imprime_etiqueta_erro, id_layout_pre_etq_erro, desativar_controle_pc_produz,
  permite_selecionar_op)
VALUES
  (11, 1, 'Linha 11 - Duas OPs por prioridade', 1, 'D', '11', 1, 1, 'Serial', 3000, 0, 3, 1, 0),
  (12, 1, 'Linha 12 - Industrializados (I)', 1, 'I', '12', 1, 1, 'Serial', 3000, 0, 3, 1, 0),
  (13, 1, 'Linha 13 - Reprocesso (RE)', 1, 'RE', '13', 1, 1, 'Serial', 3000, 0, 3, 1, 0),
  (14, 1, 'Linha 14 - Exportação com amostras', 1, 'D', '14', 1, 1, 'Serial', 3000, 0, 3, 1, 0),
  (15, 1, 'Linha 15 - Lotes por OP', 1, 'D', '15', 1, 1, 'Serial', 3000, 0, 3, 1, 0),
  (16, 1, 'Linha 16 - Controle de peças', 1, 'D', '16', 1, 1, 'Serial', 3000, 0, 3, 0, 0)
ON CONFLICT DO NOTHING;

INSERT INTO tavro_pcp.usuario_linha_producao (id_linha_producao, usuario)
SELECT l.id_linha_producao, :'demo_user'
  FROM generate_series(11, 16) AS l(id_linha_producao)
ON CONFLICT DO NOTHING;

-- Destinations: 3 samples boxes of its 100 kg batches (the first, the last and two between),
-- 4 keeps one batch per order (each order's batch holds 60 kg), 5 controls raw-material pieces.
INSERT INTO tavro_pec.destino_abate (
  id_destino_abate, descricao, sigla, mercado_interno, tipo_destino, modelo_rastreabilidade,
  utiliza_controle_peca, exige_etiqueta_interna, utiliza_separacao_lote, qtde_maxima_kg_lote,
  formatacao_lote, tempo_parada_lote, controle_lote_por_op, utiliza_coleta_lote,
  coleta_primeira_caixa_lote, coleta_ultima_caixa_lote, coleta_aleatoria_caixa_lote,
  qtde_caixa_coleta_lote)
VALUES
  (3, 'Exportação com amostras', 'EXA', 0, 'E', 'S', 0, 0, 1, 100, NULL, 0.5, 0, 1, 1, 1, 1, 2),
  (4, 'Exportação com lotes por OP', 'EXO', 0, 'E', 'S', 0, 0, 1, 60, NULL, 0.5, 1, 0, 0, 0, 0, 0),
  (5, 'Mercado com controle de peças', 'MCP', 0, 'E', 'N', 1, 0, 0, NULL, NULL, NULL, 0, 0, 0, 0, 0, 0)
ON CONFLICT DO NOTHING;

INSERT INTO tavro_ven.ordem_venda (id_ordem_venda, codigo_empresa, codigo_cliente, data_emissao, id_destino_abate)
VALUES (3, 1, 3, current_date, 3),
       (4, 1, 4, current_date, 4),
       (5, 1, 5, current_date, 5)
ON CONFLICT DO NOTHING;

INSERT INTO tavro_pcp.familia (id_familia, descricao) VALUES (1, 'Desossa bovina') ON CONFLICT DO NOTHING;
INSERT INTO tavro_pcp.grupo (id_grupo, id_familia, descricao) VALUES (1, 1, 'Traseiro') ON CONFLICT DO NOTHING;

INSERT INTO tavro_mat.material (codigo_material, descricao, codigo_almoxarifado, id_layout_exp) VALUES
  (4, 'Meia carcaça bovina', 1, 2),
  (5, 'Alcatra bovina', 1, 2)
ON CONFLICT DO NOTHING;

-- 1004: a carcass product hung on a trolley (1.8 kg of its own) with a hook (the plant's 0.5 kg);
-- 1005: a deboned cut of group 1, counted in pieces against the raw material.
INSERT INTO tavro_ven.produto (
  sequencial_produto, codigo_produto, descricao, codigo_linha, codigo_material, codigo_almoxarifado,
  codigo_embalagem, codigo_unidade_medida, id_grupo, id_layout_exp, peso_liquido, peso_bruto,
  tara_producao, permite_peso_padrao, tipo_peso_padrao, variacao_peso_padrao_minimo,
  variacao_peso_padrao_maximo, tipo_classificacao, utiliza_gancheira, tara_gancheira,
  tara_carretilha, dias_validade, calcula_validade_sobre, quantidade_embalagem,
  embalagem_individual, embalagem_coletiva)
VALUES
  (4, '1004', 'MEIA CARCACA BOVINA', 1, 4, 1, 1, 'KG', NULL, 2, 20.000, 21.200,
   0, 0, NULL, 0, 0, 'CCO', 1, 0, 1.800, 10, 'E', 1, 0, 1),
  (5, '1005', 'ALCATRA BOVINA RESFRIADA', 1, 5, 1, 1, 'KG', 1, 2, 20.000, 21.200,
   0, 0, NULL, 0, 0, NULL, 0, 0, 0, 30, 'E', 1, 0, 1)
ON CONFLICT DO NOTHING;

INSERT INTO tavro_ven.produto_pcp (sequencial_produto, id_idioma, descricao) VALUES
  (4, 14, 'MEIA CARCAÇA BOVINA'),
  (5, 14, 'ALCATRA BOVINA RESFRIADA')
ON CONFLICT DO NOTHING;

INSERT INTO tavro_pcp.tabela_pcp (
  id_tabela_pcp, codigo_empresa, descricao, prioridade, situacao, operacao, origem,
  data_programacao, id_linha_producao, id_ordem_venda, id_familia, lote_abate_etiqueta)
VALUES
  (111, 1, 'OP de prioridade 2 - Linha 11', 2, 'A', 'P', 'P', current_date::timestamp, 11, 1, NULL, NULL),
  (112, 1, 'OP de prioridade 1 - Linha 11', 1, 'A', 'P', 'P', current_date::timestamp, 11, 1, NULL, NULL),
  (120, 1, 'OP padrão da empresa (genérica)', 5, 'A', 'P', 'I', NULL, 12, 1, NULL, NULL),
  (122, 1, 'OP de amanhã - Linha 12', 0, 'A', 'P', 'I', current_date::timestamp + interval '1 day', 12, 1, NULL, NULL),
  (141, 1, 'OP exportação com amostras', 1, 'A', 'P', 'P', current_date::timestamp, 14, 3, NULL, NULL),
  (142, 1, 'OP lote por OP (segunda)', 1, 'A', 'P', 'P', current_date::timestamp, 15, 4, NULL, NULL),
  (143, 1, 'OP lote por OP (primeira)', 2, 'A', 'P', 'P', current_date::timestamp, 15, 4, NULL, NULL),
  (161, 1, 'OP controle de peças', 1, 'A', 'P', 'P', current_date::timestamp, 16, 5, 1, NULL)
ON CONFLICT DO NOTHING;

-- Items: 500 boxes, 1 to 30 pieces, 5 to 35 kg net unless said otherwise.
INSERT INTO tavro_pcp.item_tabela_pcp (
  id_item_tabela_pcp, id_tabela_pcp, sequencial_produto, situacao, prioridade_producao, id_processo,
  quantidade_produzir, quantidade_produzida, tolerancia, tipo_unidade_medida, qtd_minima_pecas,
  qtd_maxima_pecas, limite_minimo_peso, limite_maximo_peso, percentual_variacao_embalagem,
  tara_ordem_producao, tara_embalagem, dias_validade, dias_congelamento, data_etiqueta,
  data_producao, data_abate, imprime_validade, sexo, id_idioma, id_parametro_lote, id_layout_exp,
  id_layout_exp_reprocesso, id_ordem_venda, exige_etiqueta_interna, fator_rastreabilidade_desossa,
  imprime_etiqueta_pallet, id_layout_etiqueta_pallet, quantidade_produzida_pallet,
  unidade_produzida_pallet, enderecar_automaticamente, id_endereco_almoxarifado, pallet_distinto)
SELECT i.id, i.op, i.produto, i.situacao, 1, NULL,
       i.quantidade, 0, 0, i.unidade, 1,
       30, 5, 35, 0,
       NULL, NULL, NULL, NULL, NULL,
       i.data_producao, NULL, 1, NULL, 14, 1, 2,
       NULL, i.ordem_venda, 0, 1,
       0, NULL, NULL,
       NULL, 0, NULL, 0
  FROM (VALUES
    (1111, 111, 1, 'A', 500, 'U', NULL::timestamp, 1),
    (1114, 111, 4, 'A', 500, 'U', NULL::timestamp, 1),
    (1121, 112, 1, 'A', 500, 'U', NULL::timestamp, 1),
    (1124, 112, 4, 'A', 500, 'U', current_date::timestamp - interval '1 day', 1),
    (1122, 112, 2, 'C', 500, 'U', NULL::timestamp, 1),
    (1201, 120, 1, 'A', 500, 'U', NULL::timestamp, 1),
    (1221, 122, 1, 'A', 500, 'U', NULL::timestamp, 1),
    (1413, 141, 3, 'A', 1000, 'P', NULL::timestamp, 3),
    (1421, 142, 1, 'A', 60, 'P', NULL::timestamp, 4),
    (1431, 143, 1, 'A', 60, 'P', NULL::timestamp, 4),
    (1615, 161, 5, 'A', 500, 'U', NULL::timestamp, 5)
  ) AS i(id, op, produto, situacao, quantidade, unidade, data_producao, ordem_venda)
ON CONFLICT DO NOTHING;

INSERT INTO tavro_pcp.pre_etiqueta (
  id_pre_etiqueta, id_alfa, id_linha_producao, sequencial_produto, id_tabela_pcp, amostra,
  amostra_automatica, data_criacao, ultima_etiqueta_lote, data_coleta_amostra)
SELECT l.id * 100000 + n, 'P' || (l.id * 100000 + n)::text, l.id,
       l.produtos[(n - 1) % array_length(l.produtos, 1) + 1], l.op,
       CASE WHEN l.id = 14 AND n >= 19 THEN 'S' ELSE 'N' END,
       0, localtimestamp(0), 0,
       CASE WHEN l.id = 14 AND n = 20 THEN localtimestamp(0) END
  FROM (VALUES (11, ARRAY[1, 4, 2], 112), (12, ARRAY[1], 122), (13, ARRAY[1], NULL),
               (14, ARRAY[3], 141), (15, ARRAY[1], 142), (16, ARRAY[5], 161))
       AS l(id, produtos, op)
 CROSS JOIN generate_series(1, 20) AS n
ON CONFLICT DO NOTHING;

-- Raw material of order 161: three weighings on its deboning line.
INSERT INTO tavro_pcp.ordem_producao (id_ordem_producao, id_tabela_pcp, id_linha_producao, codigo_empresa, data_producao)
VALUES (1601, 161, 16, 1, current_date::timestamp)
ON CONFLICT DO NOTHING;
INSERT INTO tavro_pec.pesagem_desossa (id_pesagem_desossa, id_ordem_producao, sequencial_produto, codigo_empresa, peso, data_pesagem)
SELECT 16000 + n, 1601, 4, 1, 110.000, localtimestamp(0)
  FROM generate_series(1, 3) AS n
ON CONFLICT DO NOTHING;

-- Order 143 of line 15 was started: batch 1 of the day holds two of its boxes (20 kg of 60).
INSERT INTO tavro_pcp.lote_separacao (id_lote_separacao, codigo_empresa, data_lote, sequencial_produto, sequencia_lote,
                                      peso_limite_lote, peso_produzido, total_amostras, situacao)
VALUES (1, 1, current_date::timestamp, 1, 1, 60, 20, 0, 'A')
ON CONFLICT DO NOTHING;
UPDATE tavro_pcp.pre_etiqueta
   SET id_tabela_pcp = 143, id_lote_separacao = 1, peso_liquido = 10, tara = 1.2, pecas = 12,
       sequencia_etiqueta = id_pre_etiqueta - 1500018
 WHERE id_pre_etiqueta IN (1500019, 1500020) AND id_lote_separacao IS NULL;

-- Scale models.
INSERT INTO tavro_pcp.balanca (id_balanca, nome_modelo_balanca, rotina, forma_envio_peso,
                               posicao_inicio_seq_pesagem, tamanho_seq_pesagem)
VALUES (1, 'TOLEDO PRIX 3', 'G', 0, 0, 0),
       (2, 'BALANCA IP', 'G', 0, 0, 0)
ON CONFLICT DO NOTHING;

-- The demo station (name in upper case, as the station reports it). Scale frames are
-- STX, "S" when stable, six digits of grams (3 decimals), CR: STX S012345 CR = 12.345 kg.
-- Reader packets are the 25-character code followed by CR. Labels go to a raw printer port,
-- 203 dpi templates. PLC tags are those of line 3.
INSERT INTO tavro_pcp.parametro_balanca (
  id_parametro_balanca, codigo_empresa, estacao,
  balanca, armazena_buffer, porta, sleep, caracter_estab, caracter_zerada, mascara_string_peso,
  utiliza_estabilizacao_balanca, utiliza_estabilizacao_balancao, tamanho_string, numero_decimais,
  casas_decimais_arredonda_peso, inicio_string, fim_string, posicoes_peso, posicoes_estab,
  quantidade_verificacao_peso, variacao_verificacao_peso, bits_segundos, bits_dados, bits_parada,
  paridade, controle_fluxo, intervalo_peso, trocar_prod_balanca_zerada,
  porta_leitor, tipo_leitor, string_inicio_leitor, string_fim_leitor, bits_segundos_leitor,
  bits_dados_leitor, bits_parada_leitor, paridade_leitor, controle_fluxo_leitor,
  enviar_feedback_leitor_serial, ativa_leitor_2, utiliza_leitor_ph, equip_clas_utiliza,
  usa_spool_impressao_etiqueta, porta_impressora_1, porta_impressora_2, resolucao_impressora_zebra,
  terminal_sem_porta_serial, terminal_dif, utiliza_rfid,
  plc_comunicacao, plc_tag_server, plc_tag_identificador, plc_tag_read_item1, plc_tag_write_item1)
VALUES (
  1, 1, upper(:'demo_station'),
  'TOLEDO PRIX 3', 0, 'COM3', 20, 'S', 'Z', NULL,
  1, 1, 6, 3,
  3, 2, 13, 2, 1,
  3, 0, 9600, 8, 1,
  'Nenhum', 'Nenhum', 0, 0,
  'COM2', 'SERIAL', NULL, E'\r', 9600,
  8, 1, 'Nenhum', 'Nenhum',
  0, 0, 0, 0,
  0, 'LPT1', NULL, '1',
  0, 0, 0,
  'OPC', 'Demo.Esteira.1', 'Esteira.Identificador', 'Esteira.Dados', 'Esteira.Pronto')
ON CONFLICT DO NOTHING;

-- The demo station runs under the demo login (the first one loaded keeps it).
UPDATE tavro_pcp.parametro_balanca SET usuario = :'demo_user'
 WHERE id_parametro_balanca = 1 AND usuario IS NULL;

-- Scale items: 1 = the default scale on COM3 (station settings apply), 2 = a second scale over
-- TCP sending the same frames (seven characters after STX).
INSERT INTO tavro_pcp.parametro_balanca_item (
  id_parametro_balanca_item, id_parametro_balanca, id_balanca, descricao_balanca, padrao,
  comunicacao, ip, ip_porta, detectar_porta_serial, porta, tamanho_buffer, inicio_string,
  protocolo_captura_peso)
VALUES (1, 1, 1, 'Balança serial da estação', 1, 'S', NULL, NULL, 0, 'COM3', 0, NULL, 0),
       (2, 1, 2, 'Balança IP da estação', 0, 'I', '127.0.0.1', 9200, 0, NULL, 7, 2, 0)
ON CONFLICT DO NOTHING;

-- New numbers from the sequences must never collide with rows already present (the demo's or
-- those of an earlier load): each sequence is moved past the highest number in use.
DO $$
DECLARE
  s       record;
  v_max   bigint;
  v_atual bigint;
BEGIN
  FOR s IN
    SELECT * FROM (VALUES
      ('sq_producao_automatica',     'SELECT max(id_producao_automatica) FROM tavro_pcp.producao_automatica'),
      ('sq_lote_entrada',            'SELECT max(id_lote_entrada) FROM tavro_pcp.lote_entrada'),
      ('sq_lote_separacao',          'SELECT max(id_lote_separacao) FROM tavro_pcp.lote_separacao'),
      ('sq_lote_entrada_lote_abate', 'SELECT max(id_lote_entrada_lote_abate) FROM tavro_pcp.lote_entrada_lote_abate'),
      ('sq_conta_corrente_lote',     'SELECT max(id_conta_corrente_lote) FROM tavro_pcp.conta_corrente_lote'),
      -- box numbers: their leading eight digits are the sequence value
      ('sq_numero_caixa',            'SELECT max(substr(numero_caixa, 1, 8)::bigint) FROM tavro_pcp.lote_entrada WHERE numero_caixa ~ ''^[0-9]{8}''')
    ) AS v(sequencia, consulta)
  LOOP
    EXECUTE s.consulta INTO v_max;
    SELECT last_value INTO v_atual
      FROM pg_sequences
     WHERE schemaname = 'tavro_pcp' AND sequencename = s.sequencia;
    IF v_max IS NOT NULL AND (v_atual IS NULL OR v_max > v_atual) THEN
      PERFORM setval('tavro_pcp.' || s.sequencia, v_max);
    END IF;
  END LOOP;
END
$$;
