-- The demo login account: it authenticates with its password (stored as the SCRAM verifier the
-- loader computed, so the password itself never reaches the server) and works with the rights
-- of tavro_user through its membership.
SELECT format('ALTER ROLE %I LOGIN INHERIT PASSWORD %L', :'demo_user', :'verificador') \gexec
SELECT format('GRANT tavro_user TO %I', :'demo_user') \gexec
