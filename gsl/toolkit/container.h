// Gob containers: a 24-byte header, a directory of 32-byte entries sorted by
// name, an 8-byte gap and the data area.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/error.h"

namespace gsl {

namespace gob {
constexpr uint32_t kHeaderSize = 24;
constexpr uint32_t kEntrySize = 32;
constexpr uint32_t kGapSize = 8;
constexpr uint32_t kCountOffset = 12;
constexpr uint32_t kDataEndOffset = 16;
constexpr uint32_t kOneEntryDataOffset = 64;  // header, one entry, gap
constexpr uint32_t kNameField = 20;           // at most 19 characters and a zero
constexpr uint32_t kEmptyTileDataSize = 50;
}  // namespace gob

// True for a name that fits the 20-byte name field with its terminator;
// otherwise false, with the reason set.
bool Valid_Entry_Name(const char* name);

// The 50 data bytes of an empty tile gob: the placeholder record and the end marker.
const std::string& Empty_Tile_Data();

// The one-entry gob of an empty tile named `name` (a valid entry name).
std::string Empty_Tile_Gob(const std::string& name);
// The work of GSL_Create_Empty_Gob, without touching the scratch workspace.
int Write_Empty_Gob(const std::string& name, const std::string& output);
// GSL_GetGob, GSL_AddGob and GSL_RemGob, for use inside other routines.
int Get_Gob(const std::string& name, const std::string& container, const std::string& output);
int Add_Gob(const std::string& gob, const std::string& container);
int Rem_Gob(const std::string& name, const std::string& container);
// Removes the entry `old_name` when present, then adds the entry of `gob`,
// writing the bytes that GSL_RemGob followed by GSL_AddGob would write, in
// one safe replacement. 0, with the container unchanged, when the addition
// fails.
int Replace_Entry(const std::string& old_name, const std::string& gob,
                  const std::string& container);

// One edit of an entry in a batch. `edit` gets the entry as the one-entry
// gob that Get_Gob would write, or null when the container has no such
// entry, and fills `edited` with the one-entry gob to put in its place;
// false when the edit fails.
struct Entry_Edit {
  std::string name;
  std::function<bool(const std::string* gob, std::string& edited)> edit;
};

// Runs the edits in order, each as Get_Gob, the edit and Replace_Entry
// would, and writes the container once: the same bytes as the edits made
// one after the other. results[i] is 1 for an edit made, 0 for one that
// failed (and left the container as the edits before it had made it).
// 0, with every result 0 and the container unchanged, when the container
// cannot be read or written. The container's edit lock is taken before it
// is read. The edited entries wait in the scratch file `spill` (written
// once, never flushed to the disk) when one is given, else in memory.
int Edit_Entries(const std::string& container, const std::vector<Entry_Edit>& edits,
                 std::vector<int>& results, const std::string& spill = std::string());
// The same, reading the container at `source` and writing the result to
// `destination` (whose edit lock is taken first), even when no edit
// changed it: the bytes that copying the source over the destination and
// then editing it would give.
// reasons[i], where given, is why edit i failed (none for one made).
int Edit_Entries(const std::string& source, const std::string& destination,
                 const std::vector<Entry_Edit>& edits, std::vector<int>& results,
                 const std::string& spill = std::string(),
                 std::vector<platform::Saved_Error>* reasons = nullptr);

// The steps of a batch operation (merge, split, the list routines) on
// containers held open for the whole batch: each step fails or succeeds,
// with its reason, as the single routine (Get_Gob, Replace_Entry, Rem_Gob,
// Add_Gob) would on the files as the steps before it left them, and the
// destination is written once at the end.
class Batch_Gob;
class Batch_Source {
 public:
  Batch_Source();
  ~Batch_Source();
  // Opens the container at its first use, refusing a malformed one; a
  // failure leaves its reason at every use.
  bool Open(const std::string& path);
  // The name of entry i (inside the file) as Read_Entry_Name gives it.
  std::string Name(const std::string& path, uint32_t i);
  // The entry count of the directory held open; -1 when the container
  // cannot be opened (the thread's reason is left as it was).
  int32_t Count(const std::string& path);
  enum class Taken { Done, Missing, Refused };
  // The entry as Get_Gob would extract it into a scratch file; Missing when
  // the container lacks it, Refused for every other failure.
  Taken Take(const std::string& path, const std::string& name, Batch_Gob& gob);
  // As Lacks_Entry: whether the container opens and has no entry `name`.
  bool Lacks(const std::string& path, const std::string& name);

 private:
  friend class Batch_Destination;
  struct Held;
  std::unique_ptr<Held> held_;
};

class Batch_Gob {
 public:
  Batch_Gob();
  ~Batch_Gob();

 private:
  friend class Batch_Source;
  friend class Batch_Destination;
  struct Held;
  std::unique_ptr<Held> held_;
};

class Batch_Destination {
 public:
  Batch_Destination();
  ~Batch_Destination();
  // Locks and opens the container at its first use, as an edit would.
  bool Open(const std::string& path);
  // Starts the destination as the one-entry gob `gob`, which then is
  // written over `path`.
  void Start_With(const std::string& path, const Batch_Gob& gob);
  int Replace(const std::string& name, const Batch_Gob& gob);  // Replace_Entry
  int Remove(const std::string& name);                         // Rem_Gob
  int Add(const Batch_Gob& gob);                               // Add_Gob
  bool Changed() const;
  // Writes the destination when a step changed it; false when that fails.
  bool Write(Batch_Source& source);

 private:
  struct Held;
  std::unique_ptr<Held> held_;
};

// True when the file at `path` can be read and is a well-formed container
// (magic, directory, data end, every entry's data inside the data area and
// the file, no entry starting inside another's block); otherwise false with
// the reason set. Every routine that reads a container refuses one that
// fails this, before it writes anything.
bool Check_Container(const std::string& path);
// The same for a one-entry gob: one entry, its data at offset 64, its two
// lengths equal and the data end just past its data. The second form checks
// the bytes of the file at `path`, already read.
bool Check_One_Entry_Gob(const std::string& path);
bool Check_One_Entry_Gob_Bytes(const std::string& path, const std::string& bytes);
// Why `bytes` are no well-formed container, or no one-entry gob (one entry,
// data at offset 64, equal lengths, data end just past the data); empty when
// they are.
std::string Container_Fault(const std::string& bytes);
std::string One_Entry_Gob_Fault(const std::string& bytes);

// True when `container` is a readable, well-formed container whose directory
// has no entry `name`; a container that cannot be read does not lack it.
bool Lacks_Entry(const std::string& container, const std::string& name);

// The entry count at offset 12; 0 when the file cannot be opened.
int32_t Read_Entry_Count(const std::string& container);
// The name in the 20-byte name field of entry i (0 = first), cut at its
// first zero byte; empty when the file cannot be opened.
std::string Read_Entry_Name(uint32_t i, const std::string& container);
std::string Read_First_Entry_Name(const std::string& container);

}  // namespace gsl
