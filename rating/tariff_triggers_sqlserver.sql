-- table: Tel_FeiLvVer
-- Stamp of the tariff tables. Every change of Tel_FeiLv or Tel_ZkFeiLv, by any program,
-- gives Ver a new random value, so that rating can tell with one cheap read whether the
-- rules it compiled are still those in the tables. A random value rather than a counter:
-- a database restored from a backup or swapped for another never shows a stamp it had
-- before with other contents. TRUNCATE TABLE fires no trigger on SQL Server: the suite
-- never truncates these tables, and nobody else should.
-- Statements end with a semicolon at the end of a line; each trigger is one line (its own
-- batch), so the file also runs through a client that executes it statement by statement.
IF OBJECT_ID('Tel_FeiLvVer', 'U') IS NULL CREATE TABLE Tel_FeiLvVer (Ver varchar(40) NOT NULL);
INSERT INTO Tel_FeiLvVer (Ver) SELECT CONVERT(varchar(36), NEWID()) WHERE NOT EXISTS (SELECT 1 FROM Tel_FeiLvVer);
IF OBJECT_ID('Tel_FeiLv_Ver', 'TR') IS NOT NULL DROP TRIGGER Tel_FeiLv_Ver;
CREATE TRIGGER Tel_FeiLv_Ver ON Tel_FeiLv AFTER INSERT, UPDATE, DELETE AS BEGIN SET NOCOUNT ON; UPDATE Tel_FeiLvVer SET Ver = CONVERT(varchar(36), NEWID()); END;
IF OBJECT_ID('Tel_ZkFeiLv_Ver', 'TR') IS NOT NULL DROP TRIGGER Tel_ZkFeiLv_Ver;
CREATE TRIGGER Tel_ZkFeiLv_Ver ON Tel_ZkFeiLv AFTER INSERT, UPDATE, DELETE AS BEGIN SET NOCOUNT ON; UPDATE Tel_FeiLvVer SET Ver = CONVERT(varchar(36), NEWID()); END;
