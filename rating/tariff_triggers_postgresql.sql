-- table: Tel_FeiLvVer
-- Stamp of the tariff tables. Every change of Tel_FeiLv or Tel_ZkFeiLv, by any program,
-- gives Ver a new random value, so that rating can tell with one cheap read whether the
-- rules it compiled are still those in the tables. A random value rather than a counter:
-- a database restored from a backup or swapped for another never shows a stamp it had
-- before with other contents. Statement triggers, TRUNCATE included (PostgreSQL 14 or later).
-- Statements end with a semicolon at the end of a line; the function is one line.
CREATE TABLE IF NOT EXISTS Tel_FeiLvVer (Ver varchar(40) NOT NULL);
INSERT INTO Tel_FeiLvVer (Ver) SELECT md5(random()::text || clock_timestamp()::text) WHERE NOT EXISTS (SELECT 1 FROM Tel_FeiLvVer);
CREATE OR REPLACE FUNCTION Tel_FeiLvVer_Bump() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN UPDATE Tel_FeiLvVer SET Ver = md5(random()::text || clock_timestamp()::text); RETURN NULL; END $$;
CREATE OR REPLACE TRIGGER Tel_FeiLv_Ver AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON Tel_FeiLv FOR EACH STATEMENT EXECUTE FUNCTION Tel_FeiLvVer_Bump();
CREATE OR REPLACE TRIGGER Tel_ZkFeiLv_Ver AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON Tel_ZkFeiLv FOR EACH STATEMENT EXECUTE FUNCTION Tel_FeiLvVer_Bump();
