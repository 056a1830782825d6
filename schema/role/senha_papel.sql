-- Stores the application role's password hash (computed by the loader; the password itself
-- never reaches the server). Unchanged when the same password is loaded again.
INSERT INTO tavro.senha_papel (papel, hash_senha)
VALUES ('tavro_user', :'hash_senha')
ON CONFLICT (papel) DO UPDATE SET hash_senha = EXCLUDED.hash_senha
WHERE tavro.senha_papel.hash_senha <> EXCLUDED.hash_senha;
