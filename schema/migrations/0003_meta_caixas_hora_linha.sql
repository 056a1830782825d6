-- The pace a line is meant to keep, in boxes per hour, set by the plant for each line (the line
-- board draws each hour's boxes against it). Null: no target set; the board then shows the hours
-- without one.
ALTER TABLE tavro_pcp.linha_producao
  ADD COLUMN caixas_hora_meta integer,
  ADD CONSTRAINT linha_producao_caixas_hora_meta_ck CHECK (caixas_hora_meta IS NULL OR caixas_hora_meta > 0);
COMMENT ON COLUMN tavro_pcp.linha_producao.caixas_hora_meta IS
  'Target pace of the line in boxes per hour (recorded boxes); null when the plant set none';
