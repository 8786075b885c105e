// What a delete costs at a table size: the delete of a record in the middle
// of the table (the table written anew beside the path and renamed over it),
// and putting it back, each beside a plain copy of the same file with one
// flush, which is the least a delete that copies can cost.
#pragma once

#include <string>

struct TRound;

// One round of each at the table at Path: the copy's seconds go into the
// rounds' floors, so that the ratio reads as "times one copy". False, with
// Why set, when a step failed.
bool DeleteRound(const std::string& Path, TRound& Delete, TRound& PutBack, std::string& Why);
