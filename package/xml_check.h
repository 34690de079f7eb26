// Whether a facility definition is a well-formed XML document, checked by
// a real parser (expat) where the build has one. A document type
// declaration is refused: a definition has no use for one, and it is how
// entity expansion attacks arrive.
#pragma once

#include <string>

namespace package {

// True when `bytes` is one well-formed XML document; `root` receives the
// name of its root element. Otherwise "<file> line <n>: <reason>" in `error`.
bool Check_Xml(const std::string& bytes, const std::string& file, std::string& root,
               std::string& error);

// Our own strict reader, which builds without expat use; same contract.
bool Check_Xml_Builtin(const std::string& bytes, const std::string& file, std::string& root,
                       std::string& error);

}  // namespace package
