// The steps of the batch routines (merge, split, the list routines) on
// containers held open for the whole batch: Batch_Source, Batch_Gob and
// Batch_Destination, each step failing or succeeding as the single routine
// would on the files as the steps before it left them.
#include "gsl/internal/gob_batch.h"
#include "gsl/internal/gob_names.h"
#include "gsl/toolkit/container.h"
#include "platform/error.h"
#include "platform/lock.h"

namespace gsl {

using namespace gob_file;

namespace {
// Opens `opened` once; later calls give the same answer and, for a failure,
// set the same reason again. A success leaves the thread's reason as it was.
template <typename Open_Once>
bool Open_Cached(bool& tried, bool& ok, platform::Saved_Error& reason, Open_Once&& open) {
  if (!tried) {
    tried = true;
    const platform::Saved_Error before = platform::Save_Error();
    platform::Clear_Error();
    ok = open();
    reason = platform::Save_Error();
    platform::Restore_Error(before);
  }
  if (!ok && !reason.text.empty()) platform::Restore_Error(reason);
  return ok;
}
}  // namespace

struct Batch_Source::Held {
  Opened opened;
  Name_Index index;
  bool tried = false, ok = false;
  platform::Saved_Error reason;
};

struct Batch_Gob::Held {
  Entry entry{};  // as Get_Gob writes it: its data at offset 64
  Range data;     // the entry's data in the source
};

struct Batch_Destination::Held {
  std::string path;
  Opened opened;
  Batch_Container c;  // the container as the steps so far leave it
  bool tried = false, ok = false, changed = false;
  platform::Saved_Error reason;
};

Batch_Source::Batch_Source() : held_(new Held) {}
Batch_Source::~Batch_Source() = default;
Batch_Gob::Batch_Gob() : held_(new Held) {}
Batch_Gob::~Batch_Gob() = default;
Batch_Destination::Batch_Destination() : held_(new Held) {}
Batch_Destination::~Batch_Destination() = default;

bool Batch_Source::Open(const std::string& path) {
  Held& h = *held_;
  return Open_Cached(h.tried, h.ok, h.reason, [&] { return h.opened.Open(path); });
}

std::string Batch_Source::Name(const std::string& path, uint32_t i) {
  const platform::Saved_Error before = platform::Save_Error();
  const bool ok = Open(path);
  platform::Restore_Error(before);
  const Container& c = held_->opened.container;
  if (ok && i < c.entries.size()) return c.entries[i].Name();
  return Read_Entry_Name(i, path);
}

int32_t Batch_Source::Count(const std::string& path) {
  const platform::Saved_Error before = platform::Save_Error();
  const bool ok = Open(path);
  platform::Restore_Error(before);
  return ok ? static_cast<int32_t>(held_->opened.container.entries.size()) : -1;
}

Batch_Source::Taken Batch_Source::Take(const std::string& path, const std::string& name,
                                       Batch_Gob& gob) {
  if (!Valid_Entry_Name(name.c_str()) || !Open(path)) return Taken::Refused;
  const Container& c = held_->opened.container;
  const int k = held_->index.Find(c, name);
  if (k >= 0 && c.entries[k].Length() != c.entries[k].Length2()) {
    Refuse(path, kValidContainer, "the two lengths of entry " + platform::Quoted(name) + " differ");
    return Taken::Refused;
  }
  if (k < 0) {
    platform::Fail(platform::Error_Kind::Not_Found,
                   platform::Quoted(path) + " has no entry " + platform::Quoted(name));
    return Taken::Missing;
  }
  const Entry& found = c.entries[k];
  Batch_Gob::Held& g = *gob.held_;
  g.entry = found;
  g.entry.Set_Offset(kOneEntryDataOffset);
  // The container is a valid one: the entry's data lies inside the file.
  g.data = Range();
  g.data.file = &held_->opened.file;
  g.data.offset = found.Offset();
  g.data.length = found.Length2();
  return Taken::Done;
}

bool Batch_Source::Lacks(const std::string& path, const std::string& name) {
  return Open(path) && held_->index.Find(held_->opened.container, name) < 0;
}

bool Batch_Destination::Open(const std::string& path) {
  Held& h = *held_;
  h.path = path;
  return Open_Cached(h.tried, h.ok, h.reason, [&] {
    if (!platform::Lock_For_Edit(path) || !h.opened.Open(path)) return false;
    h.c.Start(h.opened.container.header, std::move(h.opened.container.entries), Body_Of(h.opened));
    h.opened.container = Container();
    return true;
  });
}

void Batch_Destination::Start_With(const std::string& path, const Batch_Gob& gob) {
  Held& h = *held_;
  h.path = path;
  h.tried = h.ok = h.changed = true;
  const Batch_Gob::Held& g = *gob.held_;
  // The one-entry gob as Get_Gob writes it: header, entry, gap and data.
  Range gap;
  gap.length = kGapSize;
  h.c.Start(One_Entry_Header(kOneEntryDataOffset + g.entry.Length2()), {g.entry}, {gap, g.data});
}

int Batch_Destination::Replace(const std::string& name, const Batch_Gob& gob) {
  Held& h = *held_;
  if (!Batch_Replace(h.c, name, gob.held_->entry, gob.held_->data, h.path)) return 0;
  h.changed = true;
  return 1;
}

int Batch_Destination::Remove(const std::string& name) {
  Held& h = *held_;
  const int k = h.c.Find(name);
  if (k < 0) {
    return platform::Fail(platform::Error_Kind::Not_Found,
                          platform::Quoted(h.path) + " has no entry " + platform::Quoted(name));
  }
  h.c.Remove(k);
  h.changed = true;
  return 1;
}

int Batch_Destination::Add(const Batch_Gob& gob) {
  Held& h = *held_;
  const Entry& added = gob.held_->entry;
  if (Addition_Refused(h.c.Data_End(), h.c.Directory_End(), h.c.Holds_Other(added.Name(), -1),
                       added, h.path)) {
    return 0;
  }
  h.c.Add(added, gob.held_->data);
  h.changed = true;
  return 1;
}

bool Batch_Destination::Changed() const {
  return held_->changed;
}

bool Batch_Destination::Write(Batch_Source& source) {
  Held& h = *held_;
  if (!h.changed) return true;
  return Write_Batch(h.c, h.path, {&source.held_->opened.file, &h.opened.file}) == 1;
}

}  // namespace gsl
