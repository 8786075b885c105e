// The save journal: the order of writes and flushes that lets a table survive
// a power cut at any instant. After a cut and Recover, every record is as it
// was before its last save or as that save left it, never a mix of the two,
// Counter is never behind an ID a save wrote, and a bulk append is in the
// table whole or not at all.
//
// How: before a save touches a record, it puts a journal entry into the
// header's reserved bytes 512..1020 (a sector of their own: Counter, in bytes
// 0..3, lives in the sector before and is never torn by it) and flushes it.
// For a record save the entry holds the record's new bytes (a redo record);
// for a bulk append, the length and Counter to roll back to (an undo record).
// The entry travels with the file, so a table renamed or copied over the path
// carries its own entry and never receives another table's record. Readers of
// the format are unaffected: bytes 0..3 and the slots mean what they meant.
//
// Every call runs under the table's lock, on a file whose length is at least
// a header. A record of more than kMaxProtectedRecord bytes has no room in the
// entry: it is saved in the same order but without one, and is not protected
// against a torn write (the name table's 467-byte record fits).
//
// A save goes: Lock; the path check; Recover (kFailed fails the save); read
// the slot (an edit) or Counter (a new record); WriteRecord or AppendRecord;
// Unlock. Opening a table: Lock, Recover, Unlock, then read. An import:
// Lock, Recover, read Counter, BeginBulkAppend, write the records from Start
// and Counter's 4 bytes, Sync, FinishBulkAppend (AbortBulkAppend on any
// failure or a cancel), Unlock. Nothing else may write the header's bytes
// 4..1020: Counter is written as its 4 bytes alone.
#pragma once

#include <chrono>
#include <climits>
#include <cstdint>
#include <vector>

#include "os/TTableFile.h"

class TSaveJournal {
 public:
  static constexpr int32_t kHeaderSize = 1021;
  // Where the entry lives in the header, and how much room it has.
  static constexpr int32_t kEntryOffset = 512;
  static constexpr int32_t kEntrySize = kHeaderSize - kEntryOffset;
  static constexpr int32_t kEntryHead = 36;
  static constexpr int32_t kMaxProtectedRecord = kEntrySize - kEntryHead;
  // Offsets are signed 32-bit values in the format: the file stays below 2 GiB.
  static constexpr int64_t kMaxFileSize = int64_t{1} << 31;
  // The unit a disk writes whole: a cut leaves each sector old or new.
  static constexpr int64_t kSectorSize = 512;
  // How long a partial slot at the end must stay as it is before a new
  // record goes over it: longer than a copying program pauses between its
  // writes, short beside a save the user waits for (it is rare).
  static constexpr std::chrono::milliseconds kPartialSlotSettle{50};

  // What Recover found and did.
  enum class TRecovery {
    kNone,        // no pending entry: nothing written
    kRedone,      // a record save finished, or found already on the disk
    kRolledBack,  // a bulk append taken off again
    kDropped,     // the entry's slot is no longer in the file (cut by another program)
    kFailed,      // a read, write or flush failed (a read-only file, say): the entry
                  // stays, records may be read but no save may go on
    kUnfit,       // the entry does not fit what the file holds (a foreign or crafted
                  // file): nothing is written, the entry stays, and no save may go on
    kCutShort,    // the file is shorter than a header, which no save leaves: a program
                  // that takes no lock is writing it in place; nothing is written,
                  // and no save may go on
  };

  // PartialSlotSettle: how long a partial slot at the end must stay still
  // before AppendRecord writes over it. IdOffset: where a record keeps its
  // ID (4 bytes), which recovery checks an entry against; -1 for records
  // without one.
  TSaveJournal(TTableFile& File, int32_t RecordSize,
               std::chrono::milliseconds PartialSlotSettle = kPartialSlotSettle,
               int32_t IdOffset = -1);

  // Finishes or takes back what a save cut short by a power cut left, then
  // clears the entry, flushed. An entry is applied only when it fits the
  // file: an edit's slot holds the entry's ID (a write torn anywhere leaves
  // it); a new record's slot is the last whole one or past it, and Counter is
  // its ID + 1; a
  // bulk append starts on a slot's edge, every record from there on has an
  // ID at or above the Counter the entry recorded (or a torn write's zeros),
  // and the header's Counter is not below it. Otherwise kUnfit. Call under the lock before reading
  // records for the user and at the start of every save. Never undoes a save that finished: a
  // finished save's entry is cleared before its lock is given up, and a stale one equal to the disk
  // changes nothing. DropNewRecord: a new record's entry is cleared instead, its record left out;
  // for the caller whose own new record's save failed and could not take its entry off (a disk that
  // took no more writes), so that the save it tries again does not find the record there twice.
  TRecovery Recover(bool DropNewRecord = false);

  // What Recover would leave, worked out without writing a byte: for a
  // reader that may not write the table (an export from a read-only file).
  // Size is the file's length once recovered; when Slot is not -1, that
  // slot's bytes are Image (RecordSize bytes) once recovered. Recovery as
  // Recover answers it: kUnfit and kFailed mean what the table holds after
  // a recovery cannot be known. Call under the lock (a shared one will do).
  struct TForesight {
    TRecovery Recovery = TRecovery::kNone;
    int64_t Size = 0;
    int32_t Slot = -1;
    std::vector<uint8_t> Image;
  };
  TForesight Foresee();

  // Whether Header, a table's whole header, holds an entry of this journal
  // for records of RecordSize bytes (a valid one, checksum and all).
  static bool HoldsEntry(const uint8_t* Header, int32_t RecordSize);

  // Writes Image over the whole record in Slot, which holds Before now (both
  // RecordSize bytes, Before as read under this lock). One flush when the
  // bytes that differ lie in one sector (a write there cannot be torn), two
  // otherwise. On success the record is on the disk. On failure the slot
  // holds Before again as far as the disk lets it, and a power cut leaves
  // either Before or Image, never a mix.
  bool WriteRecord(int32_t Slot, const uint8_t* Before, const uint8_t* Image);

  // Appends Image as a new record in the slot after the last whole one, which
  // is measured again right before the write (a partial slot at the end is
  // overwritten once it stayed as it is for kPartialSlotSettle), and writes Counter + 1 into the
  // header. Counter is the number Image carries as its ID, at least what the header holds. Refused
  // at INT32_MAX, where the next number would wrap. Slot gives the record's
  // slot on success. On failure the file is as before (but for a partial
  // slot at the end, which is gone) with Counter in the header; a power cut
  // leaves no record, or the whole record with Counter + 1 in the header.
  // A record found after its write to follow a gap (another program cut the
  // file in the moment before the write) is taken off with the gap's zeros
  // and appended again at the end.
  // NumberedAt is the file's length when Counter was chosen (-1: unknown).
  // A program that takes no lock may be writing the file in place (cp over
  // it); Overtaken then says how the append met it: the file grew past
  // NumberedAt, so Counter may stand in a record further on in what it
  // writes and the record is to be numbered anew; or it was cut under the
  // lock, or kept changing, and the save fails. kNo: a failure of the file
  // layer, with its errno.
  enum class TOvertaken : uint8_t { kNo, kGrew, kCut };
  bool AppendRecord(const uint8_t* Image, int32_t Counter, int32_t& Slot, int64_t NumberedAt = -1,
                    TOvertaken* Overtaken = nullptr);

  // A bulk append in three steps. Begin records where the table ends now and
  // its Counter, and gives Start, the offset of the first new record (the
  // slot after the last whole one); the caller then writes the records from
  // there on and the new Counter (bytes 0..3 only), flushes, and calls
  // Finish. Until Finish returns true, a power cut takes every appended
  // record off again; Abort does so at once. Finish and Abort flush, so call
  // them before giving up the lock.
  bool BeginBulkAppend(int32_t Counter, int64_t& Start, int32_t LowestId = INT32_MAX);
  bool FinishBulkAppend();
  bool AbortBulkAppend();

  // The file's length as the last finished change left it, for a reader that
  // does not take the lock: the whole length, or where a bulk append that has
  // not finished began (another copy's import under way, or one a crash cut
  // short that no save has taken back yet), so that no reader ever holds
  // part of an import. -1 when the file cannot be measured.
  int64_t FinishedLength();

 private:
  enum TKind : uint8_t { kEdit = 1, kNewRecord = 2, kBulkAppend = 3 };
  struct TEntry {
    TKind Kind;
    int32_t Slot = 0;
    int32_t Counter = 0;  // kNewRecord: Counter after the save; kBulkAppend: before
    int64_t Start = 0;    // kBulkAppend: the file's length to go back to
    const uint8_t* Image = nullptr;
  };

  // Reads Raw, the entry's bytes, into Entry: false when they hold none.
  static bool ParseEntry(const uint8_t* Raw, int32_t RecordSize, TEntry& Entry);
  bool Protected() const { return FRecordSize <= kMaxProtectedRecord; }
  int64_t SlotOffset(int32_t Slot) const {
    return kHeaderSize + static_cast<int64_t>(Slot) * FRecordSize;
  }
  bool ChangesOneSector(int64_t Offset, const uint8_t* Before, const uint8_t* Image);
  bool PutEntry(const TEntry& Entry);
  bool ClearEntry();
  void DropEntry();
  bool ReadCounter(int32_t& Counter);
  bool WriteCounter(int32_t Counter);
  bool RedoRecord(const TEntry& Entry, int64_t Size, bool& Dropped);
  // Whether Entry fits the file of Size bytes; Failed when it could not be read.
  bool Fits(const TEntry& Entry, int64_t Size, bool& Failed);
  int32_t IdOf(const uint8_t* Record) const;
  // Whether a whole slot of the file of Size bytes holds a record with Id;
  // Failed when the file could not be read.
  bool HoldsId(int32_t Id, int64_t Size, bool& Failed);
  bool RollBack(const TEntry& Entry, int64_t Size);
  bool UndoAppend(int32_t Slot, int32_t Counter);
  bool AppendOnce(const uint8_t* Image, int32_t Counter, int32_t& Slot, int64_t NumberedAt,
                  TOvertaken& Overtaken, bool& Gap);
  bool CutZeroTail(int64_t End);

  TTableFile& FFile;
  int32_t FRecordSize;
  std::chrono::milliseconds FPartialSlotSettle;
  int32_t FIdOffset;
  int64_t FBulkStart = -1;
  int32_t FBulkCounter = 0;
};
