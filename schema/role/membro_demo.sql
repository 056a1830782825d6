-- The demo login account: it authenticates with its password (stored as the SCRAM verifier the
-- loader computed, so the password itself never reaches the server) and works with the rights
-- of tavro_user through its membership.
SELECT format('ALTER ROLE %I LOGIN INHERIT PASSWORD %L', :'demo_user', :'verificador') \gexec
SELECT format('GRANT tavro_user TO %I', :'demo_user') \gexec

-- Bounds a station's login cannot lift: it cannot take every connection of the server from the
-- ERP and the administrator (the demo's one login serves up to 20 stations of the load harness at
-- three connections each; a plant's login of one station needs about ten), no statement runs
-- for more than a minute (the cycle's longest take milliseconds; a day's report, seconds), and
-- a transaction left open holds its locks for at most five minutes. Set on the role, so they
-- hold for every session of the login; a plain member of tavro_user cannot change them back for
-- good (SET in its own session only).
SELECT format('ALTER ROLE %I CONNECTION LIMIT 80', :'demo_user') \gexec
SELECT format('ALTER ROLE %I SET statement_timeout = %L', :'demo_user', '60s') \gexec
SELECT format('ALTER ROLE %I SET idle_in_transaction_session_timeout = %L', :'demo_user', '5min') \gexec

-- The cycle needs no temporary tables and no large objects: in the database the demo owns, nobody
-- gets them by default (a plant database shared with the ERP grants them to the ERP's own roles
-- instead; see the README).
SELECT format('REVOKE TEMPORARY ON DATABASE %I FROM PUBLIC', current_database()) \gexec
REVOKE EXECUTE ON FUNCTION pg_catalog.lo_creat(integer), pg_catalog.lo_create(oid),
  pg_catalog.lo_from_bytea(oid, bytea)
FROM PUBLIC;
