-- Indexes for the station's hot reads, apart from the tables they serve.

-- The production screen's grid: one day of one line's cycle log rows, newest first, a page at a
-- time. The day is the date of data_criacao (a timestamp without time zone, so the cast is
-- immutable); with the line and the day fixed, the index is already in the grid's order (newest
-- first, kept as -id so that the primary key cannot serve the statement instead), so a page
-- costs the same on a line with ten rows today as on one with fifty thousand.
CREATE INDEX IF NOT EXISTS producao_automatica_linha_dia_ix
    ON tavro_pcp.producao_automatica (id_linha_producao, (CAST(data_criacao AS date)), (-id_producao_automatica));
-- The same for the grid of every line ("TODAS").
CREATE INDEX IF NOT EXISTS producao_automatica_dia_ix
    ON tavro_pcp.producao_automatica ((CAST(data_criacao AS date)), (-id_producao_automatica));
-- "Pre-label already used": only rows with an entry answer it, so a pre-label that was refused
-- a thousand times costs the check no more than one refused once.
CREATE INDEX IF NOT EXISTS producao_automatica_pre_etiqueta_entrada_ix
    ON tavro_pcp.producao_automatica (id_pre_etiqueta) WHERE id_lote_entrada IS NOT NULL;
