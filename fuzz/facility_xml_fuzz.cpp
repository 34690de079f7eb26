// The facility XML document. The input is a document; it is converted to APT
// text and its companion file, and that APT text back to a document. A
// conversion that gives 0 leaves the files at its output paths as they were;
// outputs are bounded by the lines read.
#include "fuzz/support.h"
#include "gsl/gsl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string xml = fuzz::Path("in.xml"), apt = fuzz::Path("out.apt"),
                    back = fuzz::Path("back.xml");
  const std::string input(reinterpret_cast<const char*>(data), size);
  fuzz::Write(xml, input);
  fuzz::Write(apt, "old apt");
  fuzz::Write(apt + "X", "old companion");

  const int result = GSL_XML_APT(xml.c_str(), apt.c_str());
  fuzz::Check_Refusal(result, apt, "old apt", "GSL_XML_APT");
  if (!result) {
    fuzz::Check(fuzz::Read(apt + "X") == "old companion",
                "a failed conversion wrote the companion");
    return 0;
  }
  const std::string text = fuzz::Read(apt);
  // A header, and per line read at most one block of a few hundred bytes
  // with the line itself as its comment (up to 64 points for a route).
  fuzz::Check(text.size() <= 4096 + fuzz::Line_Reads(input) * (1024 + 64 * 64),
              "the APT text is larger than the document allows");
  fuzz::Check(fuzz::Read(apt + "X").size() <= 2 * input.size() + 4 * fuzz::Line_Reads(input) + 16,
              "the companion file is larger than the document");

  fuzz::Write(back, "old document");
  const int again = GSL_APT_XML(apt.c_str(), back.c_str());
  fuzz::Check_Refusal(again, back, "old document", "GSL_APT_XML");
  if (again) {
    fuzz::Check(fuzz::Read(back).size() <= 4096 + 2 * text.size(), "the document grew too much");
  }
  return 0;
}
