// DuckDB as a peer in the CSV benchmark, in memory: imports the CSV file named
// first on the command line (ID,LastName,FirstName with a header) into a table
// with read_csv, then exports it with COPY ... TO the file named second, and
// prints "import <seconds>" and "export <seconds>". Nothing it writes but the
// exported file survives a crash: its table lives in memory.
import { DuckDBInstance } from '@duckdb/node-api';

const seconds = (start) => Number(process.hrtime.bigint() - start) / 1e9;
const quoted = (path) => path.replaceAll("'", "''");

const instance = await DuckDBInstance.create(':memory:');
const connection = await instance.connect();
let start = process.hrtime.bigint();
await connection.run(
  `CREATE TABLE Names AS SELECT * FROM read_csv('${quoted(process.argv[2])}', header = true, ` +
    `columns = {'ID': 'INTEGER', 'LastName': 'VARCHAR', 'FirstName': 'VARCHAR'})`);
process.stdout.write(`import ${seconds(start)}\n`);
start = process.hrtime.bigint();
await connection.run(`COPY Names TO '${quoted(process.argv[3])}' (HEADER, DELIMITER ',')`);
process.stdout.write(`export ${seconds(start)}\n`);
