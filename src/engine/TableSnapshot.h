// A table read without writing a byte of it: for an export, which must work
// on a table the user may only read and must never change the file it backs
// up. The table is opened for reading, its header and length read under the
// shared lock a reader takes (so never in the middle of another copy's save
// or import), and what a recovery would make of an unfinished save is worked
// out in memory: the records read are those the table holds once recovered.
// A bulk append under way elsewhere is not in them; records appended after
// the snapshot was taken are not either.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "engine/FieldCodec.h"
#include "engine/TableError.h"
#include "os/TTableFile.h"

struct TTableSnapshot {
  TTableError Error = TTableError::None;
  // Why the file is no table, when Error is NotATable.
  std::string NotATable;
  // The records, read only: Size() and ReadAt() give the recovered table as
  // it stood under the lock; every write fails. Null on failure.
  std::unique_ptr<TTableFile> File;
};

// Opens the table at Path, a table of Codec's records, for reading. Nothing
// at the path is NoSuchFile; an empty file reads as a table without records
// (and is not given a header). LockHeld when a save or an import elsewhere
// kept the lock for longer than LockWait; UnfinishedSave when the table holds
// an entry a recovery would not apply, so that what it holds cannot be known.
TTableSnapshot OpenTableSnapshot(TFileSystem& Files, const std::string& Path,
                                 const TFieldCodec& Codec, std::chrono::milliseconds LockWait);
