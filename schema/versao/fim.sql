-- Closes an upgrade: records the migrations it ran (psql variable :aplicadas, "N=name" pairs
-- separated by blanks), in the same transaction as their changes.
INSERT INTO tavro_pcp.versao_esquema (versao, nome)
SELECT split_part(m, '=', 1)::integer, split_part(m, '=', 2)
  FROM regexp_split_to_table(:'aplicadas', '\s+') AS m
 WHERE m <> '';
