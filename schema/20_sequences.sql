-- Number generators of the production schema. Every caller takes nextval() and relies only on
-- getting a value no other call got; gaps (rolled-back or unused numbers) are normal.

-- Identifier of each cycle log row (tavro_pcp.producao_automatica), one per handled box.
CREATE SEQUENCE IF NOT EXISTS tavro_pcp.sq_producao_automatica;

-- Identifier of each production entry (tavro_pcp.lote_entrada), one per recorded box.
CREATE SEQUENCE IF NOT EXISTS tavro_pcp.sq_lote_entrada;

-- Running box number printed on box labels; formatted and suffixed with the factory code by
-- the caller, so it must never repeat across lines or stations.
CREATE SEQUENCE IF NOT EXISTS tavro_pcp.sq_numero_caixa;

-- Identifier of each separation batch (tavro_pcp.lote_separacao).
CREATE SEQUENCE IF NOT EXISTS tavro_pcp.sq_lote_separacao;

-- Identifier of each slaughter-lot share of a box (tavro_pcp.lote_entrada_lote_abate).
CREATE SEQUENCE IF NOT EXISTS tavro_pcp.sq_lote_entrada_lote_abate;

-- Identifier of each lot movement written by pkg_conta_corrente_lote.incluir
-- (tavro_pcp.conta_corrente_lote).
CREATE SEQUENCE IF NOT EXISTS tavro_pcp.sq_conta_corrente_lote;
