-- The produced total of an order item kept on the item's row, so that the check of a recorded box
-- reads two columns instead of counting every entry of the item (which grew with the item while
-- the item's row was held and every station on the item waited).
--
-- What counts is what the count counted: the item's entries with producao = 1, in boxes (one per
-- entry) and in kilograms (their peso); an entry flagged cancelled or reprocessed still counts,
-- as before. Entries are written by the ERP as well as by the stations (recorded, cancelled,
-- deleted, moved to another item, reweighed), so the totals are kept by triggers on the entry
-- table, whoever writes it, in the writer's transaction: a rolled-back entry leaves its item as
-- it was.

-- No entry is written while the totals are filled, so none is missed or counted twice.
LOCK TABLE tavro_pcp.lote_entrada IN SHARE ROW EXCLUSIVE MODE;

ALTER TABLE tavro_pcp.item_tabela_pcp
  ADD COLUMN caixas_produzidas bigint NOT NULL DEFAULT 0,
  ADD COLUMN peso_produzido numeric(18,3) NOT NULL DEFAULT 0;
COMMENT ON COLUMN tavro_pcp.item_tabela_pcp.caixas_produzidas IS
  'Entries of the item with producao = 1; kept by the triggers of tavro_pcp.lote_entrada, never written by hand';
COMMENT ON COLUMN tavro_pcp.item_tabela_pcp.peso_produzido IS
  'Sum of peso of the item''s entries with producao = 1; kept by the triggers of tavro_pcp.lote_entrada, never written by hand';

UPDATE tavro_pcp.item_tabela_pcp it
   SET caixas_produzidas = s.caixas,
       peso_produzido = s.peso
  FROM (SELECT le.id_item_tabela_pcp, count(*) AS caixas, sum(le.peso) AS peso
          FROM tavro_pcp.lote_entrada le
         WHERE le.producao = 1 AND le.id_item_tabela_pcp IS NOT NULL
         GROUP BY le.id_item_tabela_pcp) s
 WHERE it.id_item_tabela_pcp = s.id_item_tabela_pcp;

-- Once per statement, over the rows it wrote: a load of many entries updates each item once
-- (one update per entry of one item in one transaction would slow down with every entry). An
-- entry's insert already holds its item's row (tg_lote_entrada_item_aberto), so the station's
-- recording adds its box under the lock its check runs under. An update of other columns leaves
-- the items alone. It runs as the owner: a station writes no total itself, and its row policies
-- would hide an item of another line.
CREATE OR REPLACE FUNCTION pkg_lote_entrada.trg_lote_entrada_total_item()
RETURNS trigger
LANGUAGE plpgsql
SECURITY DEFINER
SET search_path = pg_catalog, tavro_pcp, pkg_lote_entrada, pg_temp
AS $$
BEGIN
  IF TG_OP = 'INSERT' THEN
    UPDATE tavro_pcp.item_tabela_pcp it
       SET caixas_produzidas = it.caixas_produzidas + d.caixas,
           peso_produzido = it.peso_produzido + d.peso
      FROM (SELECT n.id_item_tabela_pcp, count(*) AS caixas, sum(n.peso) AS peso
              FROM novas n
             WHERE n.producao = 1 AND n.id_item_tabela_pcp IS NOT NULL
             GROUP BY n.id_item_tabela_pcp) d
     WHERE it.id_item_tabela_pcp = d.id_item_tabela_pcp;
  ELSIF TG_OP = 'DELETE' THEN
    UPDATE tavro_pcp.item_tabela_pcp it
       SET caixas_produzidas = it.caixas_produzidas - d.caixas,
           peso_produzido = it.peso_produzido - d.peso
      FROM (SELECT v.id_item_tabela_pcp, count(*) AS caixas, sum(v.peso) AS peso
              FROM velhas v
             WHERE v.producao = 1 AND v.id_item_tabela_pcp IS NOT NULL
             GROUP BY v.id_item_tabela_pcp) d
     WHERE it.id_item_tabela_pcp = d.id_item_tabela_pcp;
  ELSE
    UPDATE tavro_pcp.item_tabela_pcp it
       SET caixas_produzidas = it.caixas_produzidas + d.caixas,
           peso_produzido = it.peso_produzido + d.peso
      FROM (SELECT m.id_item_tabela_pcp, sum(m.caixas) AS caixas, sum(m.peso) AS peso
              FROM (SELECT n.id_item_tabela_pcp, 1 AS caixas, n.peso
                      FROM novas n
                     WHERE n.producao = 1 AND n.id_item_tabela_pcp IS NOT NULL
                    UNION ALL
                    SELECT v.id_item_tabela_pcp, -1, -v.peso
                      FROM velhas v
                     WHERE v.producao = 1 AND v.id_item_tabela_pcp IS NOT NULL) m
             GROUP BY m.id_item_tabela_pcp
            HAVING sum(m.caixas) <> 0 OR sum(m.peso) <> 0) d
     WHERE it.id_item_tabela_pcp = d.id_item_tabela_pcp;
  END IF;
  RETURN NULL;
END
$$;

CREATE TRIGGER tg_lote_entrada_total_item_inclusao
  AFTER INSERT ON tavro_pcp.lote_entrada
  REFERENCING NEW TABLE AS novas
  FOR EACH STATEMENT EXECUTE FUNCTION pkg_lote_entrada.trg_lote_entrada_total_item();
CREATE TRIGGER tg_lote_entrada_total_item_alteracao
  AFTER UPDATE ON tavro_pcp.lote_entrada
  REFERENCING OLD TABLE AS velhas NEW TABLE AS novas
  FOR EACH STATEMENT EXECUTE FUNCTION pkg_lote_entrada.trg_lote_entrada_total_item();
CREATE TRIGGER tg_lote_entrada_total_item_exclusao
  AFTER DELETE ON tavro_pcp.lote_entrada
  REFERENCING OLD TABLE AS velhas
  FOR EACH STATEMENT EXECUTE FUNCTION pkg_lote_entrada.trg_lote_entrada_total_item();
