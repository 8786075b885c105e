/*
 * Carries a file failure in two steps: an errno becomes a TTableError where the call failed, and
 * the TTableError becomes an English sentence where it is shown. The sentence is chosen from the
 * enum value alone, so the errno number does not reach the user. Neither function keeps state, and
 * the texts are string literals, which no caller frees.
 */
#include "engine/TableError.h"

#include <cerrno>

const char* TableErrorReason(TTableError Error) {
  switch (Error) {
    case TTableError::None:
      return "";
    case TTableError::TableFull:
      return "the table is full: it holds the most records its format allows";
    case TTableError::NoSpace:
      return "no space is left on the disk";
    case TTableError::ReadOnly:
      return "the file is read-only";
    case TTableError::LockHeld:
      return "another program holds the table's lock";
    case TTableError::NotATable:
      return "the file at the table's path is no table";
    case TTableError::RecordChanged:
      return "another program changed or removed the record since it was shown";
    case TTableError::IdTaken:
      return "a record with its ID is in the table again";
    case TTableError::PlaceGone:
      return "another program shortened the table past the record's place";
    // IoError leaves the switch for the closing sentence, which also serves a value outside the
    // enum. With no default label here, a compiler that warns about unhandled enumerators can
    // point out a new one.
    case TTableError::IoError:
      break;
    case TTableError::IdsUsedUp:
      return "the table has used up its record numbers: no new record can get an ID";
    case TTableError::RecordGone:
      return "another program deleted the record";
    case TTableError::OwnerNotKept:
      return "the table belongs to another user or group, which a new copy of it could not keep";
    case TTableError::NameTaken:
      return "a folder or another user's file stands where the table is written anew (its name "
             "followed by .rewrite)";
    case TTableError::WrittenUnlocked:
      return "another program is writing the table without its lock (a copy over it); try again "
             "once it is done";
    case TTableError::NotAFile:
      return "the path names a folder, a pipe or a device, not a file";
    case TTableError::NameTooLong:
      return "the file name is too long";
    case TTableError::NoSuchFile:
      return "no such table";
    case TTableError::IdHeld:
      return "another record holds that ID";
    case TTableError::UnfinishedSave:
      return "the table holds an unfinished save that does not fit it and could not be applied; "
             "nothing is written to it until that is mended";
  }
  return "the file could not be read or written";
}

TTableError TableErrorFromErrno(int Errno, bool Write) {
  switch (Errno) {
    case ENOSPC:
    case EDQUOT:
      return TTableError::NoSpace;
    case EROFS:
      return TTableError::ReadOnly;
    // Write decides here: the same EBADF is ReadOnly from a refused write but IoError from a
    // failed read, where nothing was to be written.
    case EACCES:
    case EPERM:
    case EBADF:
      return Write ? TTableError::ReadOnly : TTableError::IoError;
    case ETIMEDOUT:
      return TTableError::LockHeld;
    case EISDIR:
    case ENODEV:
      return TTableError::NotAFile;
    case ENAMETOOLONG:
      return TTableError::NameTooLong;
    // Only a call that is no write reports an absent table, as when OpenTableSnapshot passes false
    // after a failed open.
    case ENOENT:
      return Write ? TTableError::IoError : TTableError::NoSuchFile;
    case EFBIG:
      return TTableError::TableFull;
    // An errno of 0 ends here too, so a failed call is not mistaken for None.
    default:
      return TTableError::IoError;
  }
}
