// Dealing with what a command left: putting the folder back as its journal
// wants it (or finishing the command), shared by the recovery of a
// cut-short command and by a running command's own rollback.
#pragma once

#include "install/journal.h"
#include "install/layout.h"
#include "install/transaction.h"

namespace install::detail {

// Puts the folder back as the journal wants it, or finishes the command; the
// caller holds the lock (or is the command itself). Every file is checked
// before any is touched.
Recovery Resolve(const Paths& paths, const Journal& journal, Recovery_Mode mode);

// Recovers the journal at the folder, with the folder's lock held.
Recovery Recover_Held(const Paths& paths, Recovery_Mode mode);

}  // namespace install::detail
