-- The program's own account: it reads supervisor_loja and reads and adds rows to panico,
-- nothing else. Run it in the program's database, giving the account and its password:
--   mariadb --abort-source-on-error \
--     -e "SET @usuario='miravo_lojista', @host='%', @senha='...'; \. grants.sql" banco
-- @host defaults to '%'. An existing account gets the new password; rights it holds
-- elsewhere are left as they are. The values go in through QUOTE(), so they cannot change
-- the statements.

-- Every statement below refuses on its own, as the client goes on through a sourced file
-- after an error.
SET @miravo_recusa = CASE
  WHEN COALESCE(@senha, '') = '' THEN 'grants.sql: set @senha to the account password first'
  WHEN COALESCE(@usuario, '') = '' THEN 'grants.sql: set @usuario to the account name first'
  WHEN DATABASE() IS NULL THEN 'grants.sql: run it inside the program database'
END;
SET @miravo_recusa = IF(@miravo_recusa IS NULL, NULL,
  CONCAT('SIGNAL SQLSTATE ''45000'' SET MESSAGE_TEXT = ', QUOTE(@miravo_recusa)));
SET @miravo_conta = CONCAT(QUOTE(@usuario), '@', QUOTE(COALESCE(@host, '%')));

EXECUTE IMMEDIATE COALESCE(@miravo_recusa,
  CONCAT('CREATE USER IF NOT EXISTS ', @miravo_conta, ' IDENTIFIED BY ', QUOTE(@senha)));
EXECUTE IMMEDIATE COALESCE(@miravo_recusa,
  CONCAT('ALTER USER ', @miravo_conta, ' IDENTIFIED BY ', QUOTE(@senha)));
-- Unqualified table names: the grants land on the current database.
EXECUTE IMMEDIATE COALESCE(@miravo_recusa,
  CONCAT('GRANT SELECT ON supervisor_loja TO ', @miravo_conta));
EXECUTE IMMEDIATE COALESCE(@miravo_recusa,
  CONCAT('GRANT SELECT, INSERT ON panico TO ', @miravo_conta));

SET @miravo_recusa = NULL, @miravo_conta = NULL;
