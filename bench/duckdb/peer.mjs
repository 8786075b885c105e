// DuckDB as a peer in the name form's benchmark. Loads the records from the
// CSV file named on the command line (Slot,ID,LastName,FirstName, no header)
// into an in-memory table Names, prints "loaded <seconds>", then runs each
// line of standard input as one query and prints "<seconds>\t<first column of
// every row, space-separated>". Only the query and the reading of its rows
// are timed. Ends at the end of its input.
import { DuckDBInstance } from '@duckdb/node-api';
import readline from 'node:readline';

const seconds = (start) => Number(process.hrtime.bigint() - start) / 1e9;

const instance = await DuckDBInstance.create(':memory:');
const connection = await instance.connect();
const csv = process.argv[2].replaceAll("'", "''");
const loadStart = process.hrtime.bigint();
await connection.run(
  `CREATE TABLE Names AS SELECT * FROM read_csv('${csv}', header = false, ` +
    `columns = {'Slot': 'INTEGER', 'ID': 'INTEGER', 'LastName': 'VARCHAR', 'FirstName': 'VARCHAR'})`);
process.stdout.write(`loaded ${seconds(loadStart)}\n`);

for await (const query of readline.createInterface({ input: process.stdin })) {
  if (!query.trim()) continue;
  const start = process.hrtime.bigint();
  const rows = (await connection.runAndReadAll(query)).getRows();
  const took = seconds(start);
  process.stdout.write(`${took}\t${rows.map((row) => String(row[0])).join(' ')}\n`);
}
