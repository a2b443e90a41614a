#!/usr/bin/env python3
"""Checks the three schema files and loads them into real databases.

Each file is a sequence of blocks. A block starts with the line
"-- table: <Name>" and holds the CREATE TABLE of that table followed by its
CREATE INDEX statements. Comment lines start with "--"; a statement ends with
a semicolon that is the last character of its line, and no other semicolon
may appear. The program's schema runner splits the files the same way, so
this script splits them by those rules and nothing else.

Checks:
  * every file follows the block format;
  * the three files name the same tables, columns (in the same order) and
    indexes;
  * the SQLite file loads, statement by statement, into a fresh database and
    yields exactly the tables and columns it declares;
  * with --pg, the PostgreSQL file loads the same way through psql into the
    given (empty) database.

The SQL Server file cannot be loaded here; it is checked for format and for
being in step with the other two.

Usage:
  check_schema.py [--pg="psql connection options"]
  e.g. check_schema.py --pg="-h 127.0.0.1 -p 55432 -U postgres -d schemacheck"
"""

import argparse
import os
import re
import shlex
import sqlite3
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
DIALECTS = ("sqlite", "postgresql", "sqlserver")
BLOCK_RE = re.compile(r"^-- table: (\w+)$")
CREATE_TABLE_RE = re.compile(r"^CREATE TABLE (\w+) \($")
CREATE_INDEX_RE = re.compile(r"^CREATE (UNIQUE )?INDEX (\w+) ON (\w+) \(([\w, ]+)\)$")
CONSTRAINT_WORDS = ("PRIMARY", "UNIQUE", "CONSTRAINT", "FOREIGN", "CHECK")


class SchemaError(Exception):
    pass


def split_blocks(path):
    """Returns [(table, [statement, ...]), ...] as the schema runner sees them."""
    blocks = []
    current = None
    pending = []
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    for number, raw in enumerate(lines, 1):
        line = raw.rstrip()
        where = f"{os.path.basename(path)}:{number}"
        m = BLOCK_RE.match(line)
        if m:
            if pending:
                raise SchemaError(f"{where}: statement without closing semicolon before new block")
            current = (m.group(1), [])
            blocks.append(current)
            continue
        if line.lstrip().startswith("--"):
            if ";" in line:
                raise SchemaError(f"{where}: semicolon inside a comment")
            continue
        if not line.strip():
            continue
        if current is None:
            raise SchemaError(f"{where}: text before the first block")
        if ";" in line[:-1]:
            raise SchemaError(f"{where}: semicolon that does not end the line")
        if "--" in line:
            raise SchemaError(f"{where}: comment inside a statement line")
        if "\"" in line or "[" in line:
            raise SchemaError(f"{where}: quoted identifier")
        pending.append(line)
        if line.endswith(";"):
            current[1].append("\n".join(pending)[:-1])
            pending = []
    if pending:
        raise SchemaError(f"{os.path.basename(path)}: unterminated statement at end of file")
    return blocks


def describe(path):
    """Parses a file into {table: (columns, indexes)} keeping file order."""
    result = {}
    for table, statements in split_blocks(path):
        if table in result:
            raise SchemaError(f"{path}: table {table} appears twice")
        if not statements:
            raise SchemaError(f"{path}: block {table} is empty")
        head, *body = statements[0].split("\n")
        m = CREATE_TABLE_RE.match(head)
        if not m or m.group(1) != table or not body or body[-1].strip() != ")":
            raise SchemaError(f"{path}: block {table} does not start with its CREATE TABLE")
        columns = []
        for line in body[:-1]:
            first = line.split()[0]
            if first.upper() in CONSTRAINT_WORDS:
                continue
            columns.append(first)
        lowered = [c.lower() for c in columns]
        if len(set(lowered)) != len(lowered):
            raise SchemaError(f"{path}: {table} declares a column twice (names ignore case)")
        indexes = []
        for statement in statements[1:]:
            m = CREATE_INDEX_RE.match(statement)
            if not m or m.group(3) != table:
                raise SchemaError(f"{path}: block {table} holds a statement that is not "
                                  f"an index of {table}: {statement!r}")
            cols = [c.strip() for c in m.group(4).split(",")]
            missing = [c for c in cols if c not in columns]
            if missing:
                raise SchemaError(f"{path}: index {m.group(2)} names unknown columns {missing}")
            indexes.append((m.group(2), bool(m.group(1)), tuple(cols)))
        result[table] = (columns, indexes)
    return result


def compare(described):
    reference_name = DIALECTS[0]
    reference = described[reference_name]
    for name in DIALECTS[1:]:
        other = described[name]
        if list(other) != list(reference):
            raise SchemaError(f"{name}: tables or their order differ from {reference_name}")
        for table in reference:
            if other[table] != reference[table]:
                raise SchemaError(f"{name}: {table} differs from {reference_name} "
                                  f"(columns or indexes)")


def load_sqlite(path, expected):
    db = sqlite3.connect(":memory:")
    for table, statements in split_blocks(path):
        for statement in statements:
            try:
                db.execute(statement)
            except sqlite3.Error as error:
                raise SchemaError(f"sqlite: {table}: {error}") from error
    names = {row[0] for row in db.execute(
        "select name from sqlite_master where type = 'table' and name not like 'sqlite_%'")}
    if names != set(expected):
        raise SchemaError(f"sqlite: tables {sorted(names)} differ from {sorted(expected)}")
    for table, (columns, indexes) in expected.items():
        loaded = [row[1] for row in db.execute(f"pragma table_info({table})")]
        if loaded != columns:
            raise SchemaError(f"sqlite: {table} loaded with columns {loaded}")
        loaded_indexes = {row[1] for row in db.execute(f"pragma index_list({table})")}
        missing = {name for name, _, _ in indexes} - loaded_indexes
        if missing:
            raise SchemaError(f"sqlite: {table} lacks indexes {sorted(missing)}")
    return len(names)


def psql(options, sql):
    command = ["psql", *shlex.split(options), "-X", "-q", "-v", "ON_ERROR_STOP=1",
               "-At", "-c", sql]
    done = subprocess.run(command, capture_output=True, text=True)
    if done.returncode != 0:
        raise SchemaError(f"postgresql: {done.stderr.strip()}")
    return done.stdout


def load_postgresql(path, expected, options):
    existing = psql(options, "select count(*) from information_schema.tables "
                             "where table_schema = 'public'").strip()
    if existing != "0":
        raise SchemaError("postgresql: the database is not empty")
    for table, statements in split_blocks(path):
        for statement in statements:
            try:
                psql(options, statement)
            except SchemaError as error:
                raise SchemaError(f"{error} (block {table})") from error
    rows = psql(options, "select table_name, column_name from information_schema.columns "
                         "where table_schema = 'public' order by table_name, ordinal_position")
    loaded = {}
    for row in rows.splitlines():
        table, column = row.split("|")
        loaded.setdefault(table, []).append(column)
    want = {t.lower(): [c.lower() for c in cols] for t, (cols, _) in expected.items()}
    if loaded != want:
        raise SchemaError("postgresql: loaded tables or columns differ from the file")
    rows = psql(options, "select indexname from pg_indexes where schemaname = 'public'")
    have = set(rows.split())
    want_indexes = {name.lower() for _, indexes in expected.values() for name, _, _ in indexes}
    if not want_indexes <= have:
        raise SchemaError(f"postgresql: missing indexes {sorted(want_indexes - have)}")
    return len(loaded)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--pg", metavar="OPTIONS",
                        help="psql connection options of an empty PostgreSQL database")
    args = parser.parse_args()
    try:
        described = {d: describe(os.path.join(HERE, f"{d}.sql")) for d in DIALECTS}
        compare(described)
        expected = described["sqlite"]
        print(f"format: {len(expected)} tables, the three files in step")
        print(f"sqlite: {load_sqlite(os.path.join(HERE, 'sqlite.sql'), expected)} tables loaded")
        if args.pg:
            count = load_postgresql(os.path.join(HERE, "postgresql.sql"), expected, args.pg)
            print(f"postgresql: {count} tables loaded")
    except SchemaError as error:
        print(f"FAILED: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
