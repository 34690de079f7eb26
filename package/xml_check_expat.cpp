// The check through expat.
#include <expat.h>

#include "package/xml_check.h"
#include "platform/format.h"

namespace package {

namespace {

// Shared between Check_Xml and the handlers, which receive its address as expat's user data. The
// parser is kept here so that a handler can stop it.
struct State {
  XML_Parser parser;
  std::string root;
  std::string refusal;  // set when a handler stops the parser
};

void XMLCALL On_Start(void* data, const XML_Char* name, const XML_Char**) {
  State& state = *static_cast<State*>(data);
  // Expat calls this for each start tag; the first call is the root element, and later ones find
  // the name already set.
  if (state.root.empty()) state.root = name;
}

void XMLCALL On_Doctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
  State& state = *static_cast<State*>(data);
  state.refusal = "a document type declaration is not allowed in a facility definition";
  // XML_FALSE makes the stop final, so XML_Parse returns an error and Check_Xml takes its failure
  // path.
  XML_StopParser(state.parser, XML_FALSE);
}

}  // namespace

bool Check_Xml(const std::string& bytes, const std::string& file, std::string& root,
               std::string& error) {
  State state;
  state.parser = XML_ParserCreate(nullptr);
  if (state.parser == nullptr) {
    error = file + ": out of memory for the XML parser";
    return false;
  }
  XML_SetUserData(state.parser, &state);
  XML_SetStartElementHandler(state.parser, On_Start);
  XML_SetStartDoctypeDeclHandler(state.parser, On_Doctype);
  const bool ok = bytes.size() <= static_cast<size_t>(INT32_MAX) &&
                  XML_Parse(state.parser, bytes.data(), static_cast<int>(bytes.size()), XML_TRUE) ==
                      XML_STATUS_OK;
  if (!ok) {
    // The refusal goes first, as expat itself would only report that parsing was aborted. Code and
    // line are read from the parser, so it must not be freed before this.
    const std::string reason =
        !state.refusal.empty() ? state.refusal : XML_ErrorString(XML_GetErrorCode(state.parser));
    error = platform::Format("%s line %lu: ", file.c_str(),
                             static_cast<unsigned long>(XML_GetCurrentLineNumber(state.parser))) +
            reason;
  }
  root = state.root;
  XML_ParserFree(state.parser);
  return ok;
}

}  // namespace package
