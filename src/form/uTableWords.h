// What a table says to the user in words: why the engine refused or failed a
// change, as a sentence, and which characters its string fields can hold.
#pragma once

#include <QString>

#include "engine/TableError.h"
#include "widgets/TTextRule.h"

// The engine's reason for a failed save or change, as a sentence for the
// user: capital first, full stop; empty for none.
QString TableErrorSentence(TTableError Error);

// The text a table's string fields hold: its code page, Windows-1252, and
// the words that name a character it cannot store.
TTextRule TableTextRule();

// The text a table's number fields (an ID) take: a whole number that fits
// 32 bits, with a minus sign or without; "" and "-" on the way to one.
TTextRule NumberTextRule();
