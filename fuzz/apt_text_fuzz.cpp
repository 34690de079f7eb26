// APT text. The input is an APT text with its companion file after the
// first byte 0xFF; it is converted to a facility XML document, which goes
// back to APT text. A conversion that gives 0 leaves the output as it was;
// outputs are bounded by the lines read.
#include "fuzz/support.h"
#include "gsl/gsl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::Split_Input input = fuzz::Split(data, size);
  const std::string apt = fuzz::Path("in.apt"), xml = fuzz::Path("out.xml"),
                    back = fuzz::Path("back.apt");
  fuzz::Write(apt, input.first);
  fuzz::Write(apt + "X", input.second);
  fuzz::Write(xml, "old document");

  const int result = GSL_APT_XML(apt.c_str(), xml.c_str());
  fuzz::Check_Refusal(result, xml, "old document", "GSL_APT_XML");
  if (!result) return 0;
  const std::string document = fuzz::Read(xml);
  // Fixed sections, the companion's two lines, and at most one line of a
  // few hundred bytes per line read.
  fuzz::Check(
      document.size() <= 4096 + 2 * input.second.size() + fuzz::Line_Reads(input.first) * 512,
      "the document is larger than the APT text allows");

  fuzz::Write(back, "old apt");
  const int again = GSL_XML_APT(xml.c_str(), back.c_str());
  fuzz::Check_Refusal(again, back, "old apt", "GSL_XML_APT");
  return 0;
}
