// The name form's record shape as the engine asks for it: ID (a counter),
// LastName and FirstName, in the layout of NameRecord.h. For the tools that
// drive the engine without the form: engine tests, benchmarks, fuzz target.
#pragma once

#include "engine/FieldCodec.h"
#include "support/NameRecord.h"

inline TFieldCodec NameShape() {
  return TFieldCodec({{"ID", fkCounter, 4, true},
                      {"LastName", fkString, kNameFieldSize, true},
                      {"FirstName", fkString, kNameFieldSize, true}},
                     kNameRecordSize);
}
