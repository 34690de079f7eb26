// Inspection of gob containers for the command line: the facilities of
// every tile, the bytes that no entry uses, the container's invariants
// checked, and file bytes made printable. Nothing here writes a file; the
// container is read through the scenery library's container reader.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gsl/toolkit/container_reader.h"

namespace cli {
namespace inspect {

// The facilities of every tile gob of the container, in directory order;
// `faults` receives one line for each tile that did not decode to its end.
std::vector<gsl::inspect::Facility> Read_Facilities(const gsl::inspect::Container_File& file,
                                                    std::vector<std::string>& faults);

// A range of file offsets, end exclusive.
struct Span {
  uint64_t start = 0;
  uint64_t end = 0;
};

// The parts of the file after the directory that no entry's data covers:
// the gap, padding between data blocks and anything past the last block.
std::vector<Span> Unused_Spans(const gsl::inspect::Container& container);

enum class Problem_Kind {
  Unreadable,
  Short_Header,
  Bad_Magic,
  Directory_Past_File,
  Directory_Past_Data_Start,
  Name_Unterminated,
  Unsorted_Names,
  Duplicate_Name,
  Misaligned_Data,
  Entry_Past_Data_End,
  Entry_Past_File,
  Lengths_Differ,
  Overlapping_Data,
  Data_End_Past_File,
  Bad_Record,
  No_End_Marker,
  Data_After_End_Marker,
  Duplicate_Facility_Id,
};

struct Problem {
  Problem_Kind kind;
  std::string entry;  // the entry concerned; empty for the whole container
  std::string message;
};

// A short fixed name of the kind ("bad_magic"), for scripts.
const char* Problem_Name(Problem_Kind kind);

// Every invariant of the container at `path` that does not hold: the magic;
// names terminated, sorted and unique; every entry's data aligned, after the
// directory and gap, inside the data area and the file, its two lengths
// equal and no entry's data inside another's block; the data end inside the
// file; in tile gobs, placement records that parse and the end marker last;
// no facility ID placed twice. Empty when all hold.
std::vector<Problem> Check(const std::string& path);

// The length of the well-formed UTF-8 sequence at `at` (1 for ASCII), or 0
// when the bytes there are not one (overlong forms, surrogates and code
// points beyond U+10FFFF included).
size_t Utf8_Sequence_Length(const std::string& text, size_t at);

// `bytes` for a line of text: control characters, DEL and bytes that are not
// well-formed UTF-8 written as \xNN, and a backslash as \\. Names read from a
// file go through it before they are printed.
std::string Printable(const std::string& bytes);

}  // namespace inspect
}  // namespace cli
