// What the fuzz targets share: a private folder for their files (and the
// library's temporary folder), whole-file reads and writes, and the check
// that stops the run when an oracle does not hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

// The target's own folder, ending with a separator; made on first use and
// removed when the program ends. TEMP and TMP point into it.
const std::string& Folder();
// A path in that folder.
std::string Path(const std::string& name);

std::string Read(const std::string& path);  // "" when missing
void Write(const std::string& path, const std::string& bytes);
bool Exists(const std::string& path);
void Remove(const std::string& path);

// Stops the run with `what` and the library's last reason when `ok` is false.
void Check(bool ok, const char* what);

// The routine's result 0 left the file as it was; any result sets a reason
// exactly when it is 0.
void Check_Refusal(int result, const std::string& path, const std::string& before,
                   const char* routine);

// The input split at its first byte 0xFF: the part before and the rest (the
// whole input and "" when there is none).
struct Split_Input {
  std::string first, second;
};
Split_Input Split(const uint8_t* data, size_t size);

// Lines as the readers count them: every line feed or CR, and pieces of at
// most 254 characters.
size_t Line_Reads(const std::string& text);

// The most a text file can become when a routine rewrites it in text mode:
// every line end written as CR LF, plus `added` bytes.
size_t Text_Bound(const std::string& text, size_t added);

// The least a text file can become when a routine rewrites it dropping the
// lines for which `dropped` is true: the bytes of every other line (lines
// end at CR LF, LF or a CR alone; the line ends themselves are rewritten).
size_t Kept_Bytes(const std::string& text, bool (*dropped)(const std::string& line));

// True when the text holds no zero byte.
bool No_Zero_Byte(const std::string& text);

}  // namespace fuzz
