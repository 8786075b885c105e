// What went wrong with a table, as a value: the engine's opens and saves give
// one, so that the window side can tell the user why, not only that, a save
// failed. None means the operation did all it was asked.
#pragma once

#include <cstdint>

enum class TTableError : uint8_t {
  None,
  TableFull,  // the record would take the file past the largest size the format allows
  NoSpace,    // the disk (or the user's quota) is full
  ReadOnly,   // the file or its disk takes no writes
  LockHeld,   // another program kept the table's lock for longer than the wait
  NotATable,  // the file at the path is shorter than a table's header
  IoError,    // any other failure of the file layer
  // Refusals of a delete or an undo step, so that another copy's later
  // change is never overwritten:
  RecordChanged,  // the record is no longer in its slot as this copy last saw it
  IdTaken,        // a record with the ID to be put back is in the table now
  PlaceGone,      // the table no longer reaches the slot the record is to go back to
  IdsUsedUp,      // the next record's ID would pass the largest number an ID can hold
  RecordGone,     // an edit's record is no longer in the table: another copy deleted it
  // Refusals of a rewrite (a delete or its undo):
  OwnerNotKept,  // the new table could not be given the old one's owner or group
  NameTaken,     // a folder, or a file that cannot be removed, stands at the rewrite's name
  // The save journal holds an entry that does not fit the table (a foreign
  // or crafted file): nothing is written to the table until that is sorted.
  UnfinishedSave,
  // The file came up shorter under the lock than it was measured, or would
  // not stop growing: a program that does not lock the table is writing it
  // in place (cp over it). Nothing was written; the same change can be tried
  // again once that program is done.
  WrittenUnlocked,
  NotAFile,     // the path names a folder, a pipe or a device, not a file
  NameTooLong,  // the path, or a name in it, is longer than the file system allows
  NoSuchFile,   // nothing is at the path (where reading makes no table)
  // An edit would give its record the ID another record holds: the saves,
  // the undo, the delete and the filter all find records by their IDs.
  IdHeld,
};

// A short English reason for Error, such as "no space is left on the disk";
// empty for None.
const char* TableErrorReason(TTableError Error);

// The error a failed file call's errno stands for. Write tells a write (or a
// flush, or a truncation) from other calls: a permission error there means
// the file takes no writes. ETIMEDOUT is a lock that stayed held.
TTableError TableErrorFromErrno(int Errno, bool Write);
