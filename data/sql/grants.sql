-- The program's own account: it reads supervisor_loja and reads and adds rows to panico,
-- nothing else. Run it in the program's database, giving the account and its password:
--   mariadb -e "SET @usuario='miravo_lojista', @host='%', @senha='...'; SOURCE grants.sql" banco
-- @host defaults to '%'. An existing account gets the new password; rights it already
-- holds elsewhere are left as they are. The values go in through QUOTE(), so they cannot
-- change the statements.

EXECUTE IMMEDIATE IF(COALESCE(@senha, '') = '',
  'SIGNAL SQLSTATE ''45000'' SET MESSAGE_TEXT = ''grants.sql: set @senha to the account password first''',
  'DO 0');
EXECUTE IMMEDIATE IF(COALESCE(@usuario, '') = '',
  'SIGNAL SQLSTATE ''45000'' SET MESSAGE_TEXT = ''grants.sql: set @usuario to the account name first''',
  'DO 0');
EXECUTE IMMEDIATE IF(DATABASE() IS NULL,
  'SIGNAL SQLSTATE ''45000'' SET MESSAGE_TEXT = ''grants.sql: run it inside the program database''',
  'DO 0');

SET @conta_miravo = CONCAT(QUOTE(@usuario), '@', QUOTE(COALESCE(@host, '%')));
EXECUTE IMMEDIATE CONCAT('CREATE USER IF NOT EXISTS ', @conta_miravo, ' IDENTIFIED BY ', QUOTE(@senha));
EXECUTE IMMEDIATE CONCAT('ALTER USER ', @conta_miravo, ' IDENTIFIED BY ', QUOTE(@senha));
-- Unqualified table names: the grants land on the current database.
EXECUTE IMMEDIATE CONCAT('GRANT SELECT ON supervisor_loja TO ', @conta_miravo);
EXECUTE IMMEDIATE CONCAT('GRANT SELECT, INSERT ON panico TO ', @conta_miravo);
SET @conta_miravo = NULL;
