-- The demo login role may enable the application role (it inherits nothing by itself).
SELECT format('GRANT tavro_user TO %I', :'demo_user') \gexec
