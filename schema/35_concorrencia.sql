-- Guards that keep many stations on one database correct where the order of their statements
-- alone cannot (each of them found by the many-stations harness, bench/carga).

-- Production entries of one order item are recorded one at a time. The entry's insert holds the
-- item's row until its transaction ends, so the station whose box reaches the item's quantity
-- concludes the item (in the same transaction) before any other station counts the item's
-- entries; without it two stations each counted the other's box as not there yet, and an item
-- was produced past its quantity. An entry for an item concluded meanwhile is refused: the
-- station reports the box as one of a concluded item (ERROR_0016). It runs as the owner, so the
-- item's row is held whichever line its order is on (a station's row policies would skip the row
-- and take no lock).
CREATE OR REPLACE FUNCTION pkg_lote_entrada.trg_lote_entrada_item_aberto()
RETURNS trigger
LANGUAGE plpgsql
SECURITY DEFINER
SET search_path = pg_catalog, tavro_pcp, pkg_lote_entrada, pg_temp
AS $$
DECLARE
  v_situacao tavro_pcp.item_tabela_pcp.situacao%TYPE;
BEGIN
  SELECT it.situacao INTO v_situacao
    FROM tavro_pcp.item_tabela_pcp it
   WHERE it.id_item_tabela_pcp = NEW.id_item_tabela_pcp
     FOR NO KEY UPDATE;
  IF v_situacao = 'C' THEN
    RAISE EXCEPTION 'lote_entrada_item_concluido: o item % da ordem de produção já foi concluído',
                    NEW.id_item_tabela_pcp
      USING ERRCODE = 'check_violation';
  END IF;
  RETURN NEW;
END
$$;

CREATE OR REPLACE TRIGGER tg_lote_entrada_item_aberto
  BEFORE INSERT ON tavro_pcp.lote_entrada
  FOR EACH ROW
  WHEN (NEW.producao = 1 AND NEW.id_item_tabela_pcp IS NOT NULL)
  EXECUTE FUNCTION pkg_lote_entrada.trg_lote_entrada_item_aberto();
