// Batch operations over gob containers. Each one plans its whole sequence
// of entry edits in memory and writes every file it changes once; the
// one-by-one forms, which write after every entry, give the same bytes,
// results and reasons and serve where a batch would read what it writes.
#pragma once

#include <string>

namespace gsl {

int Merge(const std::string& source, const std::string& destination);
int Split(const std::string& source, const std::string& destination);
void Split_List(const std::string& list, const std::string& container);
int Extract_List(const std::string& list, const std::string& source,
                 const std::string& destination);

namespace one_by_one {
int Merge(const std::string& source, const std::string& destination);
int Split(const std::string& source, const std::string& destination);
void Split_List(const std::string& list, const std::string& container);
int Extract_List(const std::string& list, const std::string& source,
                 const std::string& destination);
}  // namespace one_by_one

}  // namespace gsl
