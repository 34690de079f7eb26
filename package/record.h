// The record of an installed package: one small text file per package in
// the game folder, global_layer\packages\<name>.txt, listing what Remove
// needs to take the package out again without the package folder: its
// name, version and check ID, each FAC record it installed, the files it
// wrote and the user's files it kept aside.
//
//   tarvick package record 2
//   name Tarvick
//   version 1.0
//   description The airbase and the docks of Tarvick
//   check_id kv501
//   facility kv501 airbase.fac
//     <the 13 lines of the FAC record, each after two blanks>
//   wrote Facilities\port_tarvick_1.xml 6c62272e07bb0142
//   kept Facilities\port_tarvick_1.xml
//   end
//
// After a written path, the hash of the bytes written, in hex (xxHash's
// XXH3; a record of format 1, written by an older version, has the 64-bit
// FNV-1a hash), so that Remove leaves a definition the user changed since
// (a record without one deletes the file as before).
// "kept" names a file that stood in the game before the install; its bytes
// are kept beside it, as <file>.before-<name in lower case> (where the
// installer keeps a user's docks definition), until Remove puts them back.
// A record read from disk is untrusted: every path must be a definition
// file in Facilities.
#pragma once

#include <string>
#include <vector>

namespace package {

inline constexpr char kRecordFolder[] = "global_layer\\packages\\";

struct Installed_Fac {
  std::string id;
  std::string file;
  std::string text;  // the record, 13 lines ended by LF
};

struct Record {
  int format = 2;  // 1: written by an older version (FNV-1a hashes)
  std::string name, version, description, check_id;
  std::vector<Installed_Fac> facs;
  std::vector<std::string> wrote;  // paths relative to the game folder
  std::vector<std::string> sums;   // for each written path its Fingerprint, or ""
  std::vector<std::string> kept;   // likewise: files that stood there before
};

std::string Record_Text(const Record& record);
// False, with the reason and line in `error`, for a text that is not a record.
bool Parse_Record(const std::string& text, const std::string& file, Record& record,
                  std::string& error);

// The hash of a written file's bytes that a record of `format` keeps: 16
// hex digits.
std::string Fingerprint(const std::string& bytes, int format = 2);

// Paths relative to the game folder.
std::string Record_Path(const std::string& package_name);
std::string Kept_Path(const std::string& package_name, const std::string& definition_path);

}  // namespace package
