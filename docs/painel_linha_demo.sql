-- A morning shift on the demo plant's line 4 for the line board's picture (docs/painel_linha.png):
-- from 06:00 today up to the current minute, about four boxes a minute with a break at 08:00 and
-- a slow half hour, the standard-weight product (1002, 18 kg) and a catch-weight one (1001),
-- refusals over a few error codes, and the day before's refusals. Not part of the demo plant:
-- load it into a database of your own (ids 17001 and up; rows already there are kept, so a later
-- run only adds the minutes since). The board's test loads it to make the picture
-- (scripts/capturas-tela.sh).
--
--   psql -d DATABASE -v ON_ERROR_STOP=1 -f docs/painel_linha_demo.sql

WITH minutos AS (
    SELECT m, date_trunc('day', LOCALTIMESTAMP(0)) + interval '6 hours' + m * interval '1 minute' AS minuto
      FROM generate_series(0, 24 * 60) AS m
),
caixas AS (
    -- boxes per minute: 4 or 5, none in the break, 2 in the slow half hour
    SELECT mi.minuto + (k * 12 + (mi.m * 7) % 11) * interval '1 second' AS data_criacao,
           row_number() OVER (ORDER BY mi.m, k) AS n
      FROM minutos mi
      CROSS JOIN LATERAL generate_series(0, CASE WHEN mi.m BETWEEN 120 AND 134 THEN -1
                                                 WHEN mi.m BETWEEN 180 AND 209 THEN 1
                                                 ELSE 3 + (mi.m % 3 = 0)::int END) AS k
     WHERE mi.minuto < LOCALTIMESTAMP(0) - interval '1 minute'
),
linhas AS (
    SELECT 17000 + n AS id, data_criacao, n,
           CASE WHEN n % 13 = 0 THEN 'ERROR_0002: Não leitura de peso na balança'
                WHEN n % 29 = 0 THEN 'ERROR_0015: Peso da caixa fora da variação do peso padrão'
                WHEN n % 37 = 0 THEN 'ERROR_0005: Caixa já utilizada'
                WHEN n % 61 = 0 THEN 'ERROR_0019: Layout de etiqueta com diferença no tamanho de caracteres permitidos.'
                WHEN n % 97 = 0 THEN 'ERROR_9992: Erro na impressão da etiqueta testeira'
                ELSE 'Gerado Lote Entrada' END AS mensagem
      FROM caixas
),
entradas AS (
    INSERT INTO tavro_pcp.lote_entrada (id_lote_entrada, numero_caixa, data_producao, sequencial_produto, peso,
                                        peso_padrao_real, quantidade, data_etiqueta, id_linha_producao)
    SELECT l.id, lpad(l.id::text, 8, '0') || '004', date_trunc('day', l.data_criacao),
           CASE WHEN l.n % 4 = 0 THEN 1 ELSE 2 END,
           -- the standard-weight product is recorded at 18 kg, its real weight kept apart
           CASE WHEN l.n % 4 = 0 THEN 11.0 + (l.n % 9) * 0.125 ELSE 18.0 END,
           CASE WHEN l.n % 4 = 0 THEN NULL ELSE 18.04 + ((l.n * 7) % 23) * 0.01 END,
           12, l.data_criacao, 4
      FROM linhas l
     WHERE l.mensagem = 'Gerado Lote Entrada'
    ON CONFLICT DO NOTHING
)
INSERT INTO tavro_pcp.producao_automatica (id_producao_automatica, id_linha_producao, id_pre_etiqueta, id_lote_entrada,
                                           data_criacao, usuario_criacao, mensagem_erro)
SELECT l.id, 4, 17000000 + l.n, CASE WHEN l.mensagem = 'Gerado Lote Entrada' THEN l.id END,
       l.data_criacao, session_user, l.mensagem
  FROM linhas l
ON CONFLICT DO NOTHING;

-- The day before: its refusals only, another mix of causes (the board sets each code's share of
-- them beside its share today).
INSERT INTO tavro_pcp.producao_automatica (id_producao_automatica, id_linha_producao, id_pre_etiqueta,
                                           data_criacao, usuario_criacao, mensagem_erro)
SELECT 40000 + n, 4, 18000000 + n,
       date_trunc('day', LOCALTIMESTAMP(0)) - interval '18 hours' + n * interval '97 seconds', session_user,
       CASE WHEN n % 3 = 0 THEN 'ERROR_0015: Peso da caixa fora da variação do peso padrão'
            WHEN n % 5 = 0 THEN 'ERROR_0005: Caixa já utilizada'
            WHEN n % 7 = 0 THEN 'ERROR_0008: Peso abaixo do mínimo'
            ELSE 'ERROR_0002: Não leitura de peso na balança' END
  FROM generate_series(1, 300) AS n
ON CONFLICT DO NOTHING;
