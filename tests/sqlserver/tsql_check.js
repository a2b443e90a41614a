#!/usr/bin/env node
// Checks every SQL Server statement the suite builds without a server at hand: it must parse
// as T-SQL, use nothing newer than SQL Server 2008 R2, and never ask for OUTPUT without INTO
// on a table that has (or, being the front desk's, may have) a trigger: SQL Server refuses that
// with error 334.
//
//   node tsql_check.js --morvath MORVATH --statements STATEMENTS
//       parses the DDL of "morvath schema-sql sqlserver" and what STATEMENTS prints
//   node tsql_check.js --self-test
//       runs the checker over a table of statements it must accept or refuse
//
// Where the grammar (node-sql-parser, transactsql) lacks a construct that SQL Server 2008 R2
// has, the statement is matched against a pattern of its own instead, listed in knownGaps.
// The grammar is also lenient in places: it takes "SAVE TRANSACTION" without a name,
// "UPDATE t SET WHERE ..." and an index without a name, so a statement it accepts is not
// proven sound; these are left to the tests that run the statements on SQLite and PostgreSQL.

'use strict';

const { execFileSync } = require('child_process');
const { Parser } = require('node-sql-parser/build/transactsql');

const parser = new Parser();
const grammar = { database: 'transactsql' };

// Syntax SQL Server 2008 R2 does not have, with the version that brought it.
const newerSyntax = [
  [/\bOFFSET\b[\s\S]*\bFETCH\b/, 'OFFSET ... FETCH (2012)'],
  [/\bTHROW\b/, 'THROW (2012)'],
  [/\bIIF\s*\(/, 'IIF (2012)'],
  [/\bCONCAT\s*\(/, 'CONCAT (2012)'],
  [/\bCONCAT_WS\s*\(/, 'CONCAT_WS (2017)'],
  [/\bTRY_(CONVERT|CAST|PARSE)\s*\(/, 'TRY_CONVERT, TRY_CAST, TRY_PARSE (2012)'],
  [/\bPARSE\s*\(/, 'PARSE (2012)'],
  [/\bFORMAT\s*\(/, 'FORMAT (2012)'],
  [/\bCHOOSE\s*\(/, 'CHOOSE (2012)'],
  [/\bEOMONTH\s*\(/, 'EOMONTH (2012)'],
  [/\b\w*FROMPARTS\s*\(/, 'DATEFROMPARTS and the like (2012)'],
  [/\b(LAG|LEAD|FIRST_VALUE|LAST_VALUE|PERCENTILE_CONT|PERCENTILE_DISC|CUME_DIST)\s*\(/, 'analytic functions (2012)'],
  [/\b(ROWS|RANGE)\s+BETWEEN\b/, 'window frames (2012)'],
  [/\bCREATE\s+SEQUENCE\b|\bNEXT\s+VALUE\s+FOR\b/, 'sequences (2012)'],
  [/\bSTRING_AGG\s*\(/, 'STRING_AGG (2017)'],
  [/\bSTRING_SPLIT\s*\(/, 'STRING_SPLIT (2016)'],
  [/\bTRIM\s*\(/, 'TRIM (2017)'],
  [/\b(GREATEST|LEAST)\s*\(/, 'GREATEST, LEAST (2022)'],
  [/\bDATEDIFF_BIG\s*\(/, 'DATEDIFF_BIG (2016)'],
  [/\bAT\s+TIME\s+ZONE\b/, 'AT TIME ZONE (2016)'],
  [/\b(OPENJSON|JSON_VALUE|JSON_QUERY|JSON_MODIFY|ISJSON)\b|\bFOR\s+JSON\b/, 'JSON (2016)'],
  [/\bCREATE\s+OR\s+ALTER\b/, 'CREATE OR ALTER (2016 SP1)'],
  [/\bDROP\s+\w+\s+IF\s+EXISTS\b/, 'DROP ... IF EXISTS (2016)'],
  [/\bALTER\s+TABLE\s+\S+\s+ADD\s+\S+\s+[^;]*\bNOT\s+NULL\b[^;]*\bONLINE\b/, 'online column add (2012)'],
];

// The front desk's tables: the suite cannot know their triggers.
const frontDeskTable = /^(KF_\w+|CY_\w+|Sys_\w+|HR_Corp|CW_CwKm|Tel_Control)$/i;

// Text with string literals and comments blanked, so that patterns see only the statement.
function code(sql) {
  return sql
    .replace(/N?'(?:[^']|'')*'/g, "''")
    .replace(/--[^\n]*/g, ' ')
    .replace(/\/\*[\s\S]*?\*\//g, ' ');
}

// Splits a batch at the semicolons outside literals and comments.
function splitBatch(sql) {
  const pieces = [];
  let current = '';
  for (let i = 0; i < sql.length; ++i) {
    const c = sql[i];
    if (c === "'") {
      const end = sql.indexOf("'", i + 1);
      let j = end;
      while (j >= 0 && sql[j + 1] === "'")
        j = sql.indexOf("'", j + 2);
      const stop = j < 0 ? sql.length : j + 1;
      current += sql.slice(i, stop);
      i = stop - 1;
    } else if (c === '-' && sql[i + 1] === '-') {
      const end = sql.indexOf('\n', i);
      i = end < 0 ? sql.length : end;
    } else if (c === ';') {
      pieces.push(current);
      current = '';
    } else {
      current += c;
    }
  }
  pieces.push(current);
  return pieces.map(s => s.trim()).filter(s => s.length > 0);
}

// ODBC's "?" placeholders, which the grammar lacks, become variables.
function withVariables(sql) {
  return sql.replace(/N?'(?:[^']|'')*'|\?/g, m => (m === '?' ? '@p' : m));
}

// Constructs SQL Server 2008 R2 has and the grammar lacks: each is matched by a pattern of its
// own, and what it contains is parsed where it is a statement.
const knownGaps = [
  {
    name: 'named savepoints (SAVE / ROLLBACK TRANSACTION name)',
    match: /^(SAVE|ROLLBACK)\s+TRAN(SACTION)?\s+[A-Za-z_]\w*$/i,
    inner: () => [],
  },
  {
    name: 'triggers (CREATE TRIGGER ... AS BEGIN ... END)',
    match: /^CREATE\s+TRIGGER\s+[\w.]+\s+ON\s+[\w.]+\s+(AFTER|FOR|INSTEAD\s+OF)\s+(INSERT|UPDATE|DELETE)(\s*,\s*(INSERT|UPDATE|DELETE))*\s+AS\s+BEGIN\s+([\s\S]*)\bEND$/i,
    inner: m => splitBatch(m[5]),
  },
  {
    name: 'DROP TRIGGER',
    match: /^DROP\s+TRIGGER\s+[\w.]+$/i,
    inner: () => [],
  },
  {
    name: 'IF OBJECT_ID(...) IS [NOT] NULL statement',
    match: /^IF\s+OBJECT_ID\s*\(\s*'[\w.]+'\s*(,\s*N?'\w+'\s*)?\)\s+IS\s+(NOT\s+)?NULL\s+([\s\S]+)$/i,
    inner: m => [m[3]],
  },
  {
    name: 'ALTER TABLE ... ADD ... DEFAULT ... WITH VALUES',
    match: /^(ALTER\s+TABLE\s+[\w.]+\s+ADD\s+[\s\S]+\bDEFAULT\b[\s\S]*?)\s+WITH\s+VALUES$/i,
    inner: m => [m[1]],
  },
];

// The problems of one statement (an empty list when it is sound).
function check(sql, triggerTables, gapsMet) {
  const problems = [];
  const text = code(sql).toUpperCase();
  for (const [pattern, what] of newerSyntax) {
    if (pattern.test(text))
      problems.push('newer than SQL Server 2008 R2: ' + what);
  }
  // A trigger's body is a batch of its own.
  const pieces = /^\s*CREATE\s+TRIGGER\b/i.test(sql) ? [sql.trim().replace(/;$/, '')] : splitBatch(sql);
  for (const piece of pieces)
    problems.push(...outputWithoutInto(piece, triggerTables), ...parse(piece, gapsMet));
  return problems;
}

function outputWithoutInto(piece, triggerTables) {
  const text = code(piece);
  const output = /\bOUTPUT\b([\s\S]*?)(\bVALUES\b|\bSELECT\b|\bFROM\b|\bWHERE\b|\bDEFAULT\s+VALUES\b|$)/i.exec(text);
  if (!output || /\bINTO\b/i.test(output[1]))
    return [];
  const target = /^\s*(?:INSERT\s+(?:INTO\s+)?|UPDATE\s+(?:TOP\s*\([^)]*\)\s*)?|DELETE\s+(?:TOP\s*\([^)]*\)\s*)?(?:FROM\s+)?|MERGE\s+(?:INTO\s+)?)([\w.\[\]]+)/i.exec(text);
  const table = target ? target[1].replace(/[\[\]]/g, '').split('.').pop() : '';
  if (!table || triggerTables.has(table.toLowerCase()) || frontDeskTable.test(table))
    return [`OUTPUT without INTO on ${table || 'a table'}, which has or may have a trigger (SQL Server error 334)`];
  return [];
}

function parse(piece, gapsMet) {
  for (const gap of knownGaps) {
    const m = gap.match.exec(piece.trim());
    if (!m)
      continue;
    gapsMet.add(gap.name);
    const problems = [];
    for (const inner of gap.inner(m)) {
      for (const p of splitBatch(inner))
        problems.push(...parse(p, gapsMet));
    }
    return problems;
  }
  try {
    parser.astify(withVariables(piece), grammar);
    return [];
  } catch (e) {
    return ['does not parse as T-SQL: ' + String(e.message).split('\n')[0].slice(0, 200) + '\n      in: ' + piece];
  }
}

function triggerTablesOf(statements) {
  const tables = new Set();
  for (const s of statements) {
    for (const m of code(s.sql).matchAll(/\bCREATE\s+TRIGGER\s+[\w.]+\s+ON\s+([\w.]+)/gi))
      tables.add(m[1].split('.').pop().toLowerCase());
  }
  return tables;
}

function checkAll(statements) {
  const triggerTables = triggerTablesOf(statements);
  const gapsMet = new Set();
  let failures = 0;
  for (const s of statements) {
    const problems = check(s.sql, triggerTables, gapsMet);
    if (problems.length === 0)
      continue;
    ++failures;
    console.log(`REFUSED ${s.origin}:\n    ${s.sql.replace(/\n/g, '\n    ')}`);
    for (const p of problems)
      console.log('  - ' + p);
  }
  return { failures, gapsMet };
}

function run(program, args) {
  return execFileSync(program, args, { encoding: 'utf8', env: { ...process.env, QT_QPA_PLATFORM: 'offscreen' } });
}

function statementsOf(morvath, dump) {
  const statements = [];
  // The DDL a database administrator gets: statements end with ";" at the end of a line.
  for (const sql of run(morvath, ['schema-sql', 'sqlserver']).split(/;\s*\n/)) {
    if (sql.trim())
      statements.push({ origin: 'morvath schema-sql sqlserver', sql: sql.trim() });
  }
  let current = null;
  for (const line of run(dump, []).split('\n')) {
    const m = /^-- statement: (.*)$/.exec(line);
    if (m) {
      current = { origin: m[1], sql: '' };
      statements.push(current);
    } else if (current) {
      current.sql += (current.sql ? '\n' : '') + line;
    }
  }
  for (const s of statements)
    s.sql = s.sql.trim();
  return statements.filter(s => s.sql);
}

// Statements the checker must refuse or accept, to show that each of its rules can fail.
function selfTest() {
  const trigger = 'CREATE TRIGGER Tel_ZkFeiLv_Ver ON Tel_ZkFeiLv AFTER INSERT, UPDATE, DELETE AS BEGIN SET NOCOUNT ON; UPDATE Tel_FeiLvVer SET Ver = CONVERT(varchar(36), NEWID()); END';
  const cases = [
    ['INSERT INTO Tel_ZkFeiLv (GsId) OUTPUT INSERTED.ZkFeiLvID VALUES (?)', 'OUTPUT without INTO'],
    ['UPDATE Sys_MaxLsh SET CurLsh = CurLsh + 1 OUTPUT INSERTED.CurLsh WHERE LshCode = ?', 'OUTPUT without INTO'],
    ['DECLARE @ids TABLE (ZkFeiLvID int); INSERT INTO Tel_ZkFeiLv (GsId) OUTPUT INSERTED.ZkFeiLvID INTO @ids VALUES (?); SELECT ZkFeiLvID FROM @ids', null],
    ['INSERT INTO Tel_Mine (a) OUTPUT INSERTED.id VALUES (?)', null],
    ['SET NOCOUNT ON; INSERT INTO Tel_ZkFeiLv (GsId) VALUES (?); SET NOCOUNT OFF; SELECT CAST(SCOPE_IDENTITY() AS int) AS ZkFeiLvID', null],
    ['SELECT HuaDId FROM Tel_LsHuaDan ORDER BY HuaDId OFFSET 10 ROWS FETCH NEXT 10 ROWS ONLY', 'OFFSET'],
    ["THROW 50000, 'no', 1", 'THROW'],
    ['SELECT IIF(ZongJinE > 0, 1, 0) FROM Tel_LsHuaDan', 'IIF'],
    ["SELECT CONCAT(TongHDate, ' ', TongHTime) FROM Tel_LsHuaDan", 'CONCAT'],
    ["SELECT TRY_CONVERT(int, CurLsh) FROM Sys_MaxLsh", 'TRY_CONVERT'],
    ["SELECT STRING_AGG(RoomID, ',') FROM KF_OpenRoom", 'STRING_AGG'],
    ['CREATE OR ALTER VIEW v AS SELECT 1 AS a', 'CREATE OR ALTER'],
    ['DROP TABLE IF EXISTS Tel_Old', 'IF EXISTS'],
    ["SELECT LTRIM(RTRIM(RoomID)) FROM KF_OpenRoom WHERE Status = 'IIF('", null],
    ['SELECT FROM WHERE', 'does not parse'],
    ['CREATE TABLE Tel_X (a nvarchar(32) NOT NULL PRIMARY KEY b int)', 'does not parse'],
    ["ALTER TABLE Tel_HuaDanError ADD isRetried char(1) DEFAULT 'n' WITH VALUES", null],
    ["ALTER TABLE Tel_HuaDanError ADD isRetried char(1) DEFAULT 'n' WITH VALUE", 'does not parse'],
    ['SAVE TRANSACTION morvath_sp1', null],
    [trigger, null],
    ['CREATE TRIGGER t ON Tel_FeiLv AFTER INSERT AS BEGIN SELECT a FROM t WHERE; END', 'does not parse'],
    ["IF OBJECT_ID('Tel_FeiLv_Ver', 'TR') IS NOT NULL DROP TRIGGER Tel_FeiLv_Ver", null],
    ['SELECT TOP 1 KTSN FROM KF_OpenRoom WITH (UPDLOCK, HOLDLOCK) WHERE KTSN = ?', null],
  ];
  const triggerTables = triggerTablesOf([{ sql: trigger }]);
  let failures = 0;
  for (const [sql, refusal] of cases) {
    const problems = check(sql, triggerTables, new Set());
    const ok = refusal === null ? problems.length === 0 : problems.some(p => p.includes(refusal));
    if (!ok) {
      ++failures;
      console.log(`WRONG: ${sql}\n  expected ${refusal === null ? 'no problem' : refusal}, got: ${problems.join('; ') || 'no problem'}`);
    }
  }
  console.log(`${cases.length - failures} of ${cases.length} self-test cases as expected`);
  return failures === 0 ? 0 : 1;
}

function main(argv) {
  if (argv.includes('--self-test'))
    return selfTest();
  const option = name => {
    const i = argv.indexOf(name);
    return i >= 0 ? argv[i + 1] : undefined;
  };
  const morvath = option('--morvath');
  const dump = option('--statements');
  if (!morvath || !dump) {
    console.error('usage: tsql_check.js --morvath MORVATH --statements STATEMENTS | --self-test');
    return 2;
  }
  const statements = statementsOf(morvath, dump);
  const { failures, gapsMet } = checkAll(statements);
  console.log(`${statements.length} SQL Server statements checked, ${failures} refused`);
  for (const gap of gapsMet)
    console.log('  matched by a pattern where the T-SQL grammar has a gap: ' + gap);
  return failures === 0 && statements.length > 0 ? 0 : 1;
}

process.exitCode = main(process.argv.slice(2));
