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
