-- table: Tel_FeiLvVer
-- Stamp of the tariff tables. Every change of Tel_FeiLv or Tel_ZkFeiLv, by any program,
-- gives Ver a new random value, so that rating can tell with one cheap read whether the
-- rules it compiled are still those in the tables. A random value rather than a counter:
-- a database restored from a backup or swapped for another never shows a stamp it had
-- before with other contents.
-- Statements end with a semicolon at the end of a line; each trigger is one line.
CREATE TABLE IF NOT EXISTS Tel_FeiLvVer (Ver varchar(40) NOT NULL);
INSERT INTO Tel_FeiLvVer (Ver) SELECT lower(hex(randomblob(16))) WHERE NOT EXISTS (SELECT 1 FROM Tel_FeiLvVer);
CREATE TRIGGER IF NOT EXISTS Tel_FeiLv_VerIns AFTER INSERT ON Tel_FeiLv BEGIN UPDATE Tel_FeiLvVer SET Ver = lower(hex(randomblob(16))); END;
CREATE TRIGGER IF NOT EXISTS Tel_FeiLv_VerUpd AFTER UPDATE ON Tel_FeiLv BEGIN UPDATE Tel_FeiLvVer SET Ver = lower(hex(randomblob(16))); END;
CREATE TRIGGER IF NOT EXISTS Tel_FeiLv_VerDel AFTER DELETE ON Tel_FeiLv BEGIN UPDATE Tel_FeiLvVer SET Ver = lower(hex(randomblob(16))); END;
CREATE TRIGGER IF NOT EXISTS Tel_ZkFeiLv_VerIns AFTER INSERT ON Tel_ZkFeiLv BEGIN UPDATE Tel_FeiLvVer SET Ver = lower(hex(randomblob(16))); END;
CREATE TRIGGER IF NOT EXISTS Tel_ZkFeiLv_VerUpd AFTER UPDATE ON Tel_ZkFeiLv BEGIN UPDATE Tel_FeiLvVer SET Ver = lower(hex(randomblob(16))); END;
CREATE TRIGGER IF NOT EXISTS Tel_ZkFeiLv_VerDel AFTER DELETE ON Tel_ZkFeiLv BEGIN UPDATE Tel_FeiLvVer SET Ver = lower(hex(randomblob(16))); END;
