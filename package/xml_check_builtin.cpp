// The check for builds without expat (the Windows cross build), built and
// tested everywhere: a strict reader of the XML that facility definitions use. It refuses what
// expat refuses for such documents: unbalanced or crossed tags, unquoted or repeated attributes,
// '<' or an unknown entity in text or values, content outside the root element, and a document type
// declaration.
#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "package/xml_check.h"
#include "platform/ascii.h"
#include "platform/format.h"

namespace package {

namespace {

// Reads by recursive descent over the whole text. Each reading method starts at at_, moves past
// what it accepts and returns true, or sets a reason through Fail and returns false, which its
// callers hand straight up. at_ and line_ then stay where the reading stopped, which gives the
// line of the message. A Reader serves one call of Document, as nothing sets its position back.
class Reader {
 public:
  explicit Reader(const std::string& text) : s_(text) {}

  bool Document(std::string& root) {
    // A UTF-8 byte order mark is stepped over; it holds no line end, so the line count stays
    // right.
    if (s_.compare(0, 3, "\xEF\xBB\xBF") == 0) at_ = 3;
    // The blank after "<?xml" tells the declaration from a target such as "xml-stylesheet", which
    // is left to Processing_Instruction. strchr also finds the zero byte, but Check_Xml_Builtin
    // has refused a text with one before this runs.
    if (s_.compare(at_, 5, "<?xml") == 0 && at_ + 5 < s_.size() &&
        strchr(" \t\r\n", s_[at_ + 5]) != nullptr && !Declaration()) {
      return false;
    }
    bool seen_root = false;
    for (;;) {
      Skip_Blanks();
      if (at_ >= s_.size()) break;
      // The longer openings are tested before the bare '<', which would otherwise send a comment
      // to Element. A second element after the root falls through to the last branch.
      if (s_.compare(at_, 4, "<!--") == 0) {
        if (!Comment()) return false;
      } else if (s_.compare(at_, 9, "<!DOCTYPE") == 0) {
        return Fail("a document type declaration is not allowed in a facility definition");
      } else if (s_.compare(at_, 2, "<?") == 0) {
        if (!Processing_Instruction()) return false;
      } else if (s_[at_] == '<' && !seen_root) {
        if (!Element(root)) return false;
        seen_root = true;
      } else {
        return Fail(seen_root ? "junk after document element" : "syntax error");
      }
    }
    // Fail returns false, so a text of blanks and comments alone gives both the result and its
    // reason.
    return seen_root || Fail("no element found");
  }

  int Line() const { return line_; }
  const std::string& Reason() const { return reason_; }

 private:
  bool Fail(const std::string& reason) {
    reason_ = reason;
    return false;
  }
  // Moves on while counting line feeds, and stops at the end of the text, so a count that is too
  // large does no harm. Any move that may cross a line end has to go through here, or the reported
  // line would be too low.
  void Advance(size_t n) {
    for (size_t i = 0; i < n && at_ < s_.size(); ++i) {
      if (s_[at_++] == '\n') ++line_;
    }
  }
  void Skip_Blanks() {
    while (at_ < s_.size() && strchr(" \t\r\n", s_[at_]) != nullptr) Advance(1);
  }
  bool Skip_Past(const char* end, const char* what) {
    const size_t found = s_.find(end, at_);
    if (found == std::string::npos) {
      // Goes to the end, so the message gives the last line of the text.
      Advance(s_.size());
      return Fail(std::string("unclosed ") + what);
    }
    Advance(found + strlen(end) - at_);
    return true;
  }
  bool Comment() {
    Advance(4);
    // XML allows "--" in a comment only as part of its end, so the first one found must begin
    // "-->": "<!-- a--b -->" is refused. Without any "--" there is no "-->" either, and Skip_Past
    // reports the comment as unclosed.
    const size_t end = s_.find("--", at_);
    if (end == std::string::npos) return Skip_Past("-->", "comment");
    Advance(end - at_);
    if (s_.compare(at_, 3, "-->") != 0) return Fail("\"--\" inside a comment");
    Advance(3);
    return true;
  }
  // The XML declaration: version 1.x, then an encoding that expat knows
  // and a standalone flag, each optional, in this order.
  bool Declaration() {
    Advance(5);
    bool first = true;
    for (const char* name : {"version", "encoding", "standalone"}) {
      const size_t mark = at_;
      const int mark_line = line_;
      Skip_Blanks();
      // A name counts only after at least one blank. When an optional one is absent, position and
      // line go back to before the blanks, so that the next name finds them again: in <?xml
      // version="1.0" standalone="yes"?> the search for "encoding" steps back and "standalone"
      // then matches.
      if (s_.compare(at_, strlen(name), name) != 0 || at_ == mark) {
        if (first) return Fail("XML declaration not well-formed");
        at_ = mark;
        line_ = mark_line;
        continue;
      }
      Advance(strlen(name));
      Skip_Blanks();
      if (at_ >= s_.size() || s_[at_] != '=') return Fail("XML declaration not well-formed");
      Advance(1);
      Skip_Blanks();
      if (at_ >= s_.size() || (s_[at_] != '"' && s_[at_] != '\'')) {
        return Fail("XML declaration not well-formed");
      }
      const char quote = s_[at_];
      const size_t end = s_.find(quote, at_ + 1);
      if (end == std::string::npos) return Fail("XML declaration not well-formed");
      const std::string value = s_.substr(at_ + 1, end - at_ - 1);
      Advance(end + 1 - at_);
      bool ok = false;
      if (first) {
        // At least one digit must follow "1.": "1.0" passes, "1." and "2.0" do not.
        ok = value.size() > 2 && value.compare(0, 2, "1.") == 0 &&
             value.find_first_not_of("0123456789", 2) == std::string::npos;
      } else if (name[0] == 'e') {
        for (const char* known : {"utf-8", "us-ascii", "iso-8859-1"})
          ok = ok || platform::Same_Text_No_Case(value, known);
      } else {
        ok = value == "yes" || value == "no";
      }
      if (!ok) return Fail("XML declaration not well-formed");
      first = false;
    }
    // An unknown, repeated or misplaced name is still unread here and fails this test for "?>".
    Skip_Blanks();
    if (s_.compare(at_, 2, "?>") != 0) return Fail("XML declaration not well-formed");
    Advance(2);
    return true;
  }
  bool Processing_Instruction() {
    Advance(2);
    std::string target;
    if (!Name(target)) return false;
    // Catches a declaration that follows a blank line or a comment, in any case of letters.
    if (platform::Same_Text_No_Case(target, "xml"))
      return Fail("XML or text declaration not at start of entity");
    if (s_.compare(at_, 2, "?>") != 0 &&
        (at_ >= s_.size() || strchr(" \t\r\n", s_[at_]) == nullptr)) {
      return Fail("not well-formed (invalid token)");
    }
    return Skip_Past("?>", "processing instruction");
  }

  // Bytes from 0x80 up count as name characters, so a name in UTF-8 is taken byte by byte without
  // being decoded or checked.
  static bool Name_Start(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80;
  }
  static bool Name_Char(unsigned char c) {
    return Name_Start(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
  }
  bool Name(std::string& name) {
    if (at_ >= s_.size() || !Name_Start(static_cast<unsigned char>(s_[at_]))) {
      return Fail("not well-formed (invalid token)");
    }
    // Moves at_ without Advance, which is sound because no name character is a line end.
    const size_t start = at_;
    while (at_ < s_.size() && Name_Char(static_cast<unsigned char>(s_[at_]))) ++at_;
    name = s_.substr(start, at_ - start);
    return true;
  }
  // An entity or character reference at '&'.
  bool Reference() {
    const size_t end = s_.find(';', at_);
    // Bounds the distance to ';', so that a stray '&' does not pair with one far away. The longest
    // body accepted below, "#x" and eight digits, puts the ';' 11 bytes after the '&'.
    if (end == std::string::npos || end - at_ > 12) return Fail("not well-formed (invalid token)");
    const std::string body = s_.substr(at_ + 1, end - at_ - 1);
    static const std::set<std::string> known = {"lt", "gt", "amp", "quot", "apos"};
    bool ok = known.count(body) > 0;
    if (!ok && body.size() > 1 && body[0] == '#') {
      const bool hex = body[1] == 'x';
      const std::string digits = body.substr(hex ? 2 : 1);
      // Eight digits stay within 32 bits even in hexadecimal (FFFFFFFF), so std::stoul cannot
      // throw.
      if (digits.empty() || digits.size() > 8 ||
          digits.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "0123456789") !=
              std::string::npos) {
        return Fail("not well-formed (invalid token)");
      }
      // A character that XML allows: tab, line ends, and from the blank up,
      // without the surrogates and the two non-characters at 0xFFFE.
      const unsigned long code = std::stoul(digits, nullptr, hex ? 16 : 10);
      if (!(code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
            (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF))) {
        return Fail("reference to invalid character number");
      }
      ok = true;
    }
    if (!ok) return Fail("undefined entity");
    Advance(end + 1 - at_);
    return true;
  }
  // Reads one element from its '<' to the end of its end tag, calling itself for children. `name`
  // is set as soon as the start tag's name is read and is needed until the end tag.
  bool Element(std::string& name) {
    // Bounds the recursion, and with it the use of the stack: 256 open elements pass and the 257th
    // fails. depth_ is lowered on the two successful returns only, as a failure ends the whole
    // reading.
    if (++depth_ > kMaxDepth) return Fail("elements nested too deep");
    Advance(1);  // '<'
    if (!Name(name)) return false;
    std::set<std::string> attributes;
    for (;;) {
      const size_t before = at_;
      Skip_Blanks();
      if (at_ >= s_.size()) return Fail("unclosed token");
      if (s_.compare(at_, 2, "/>") == 0) {
        Advance(2);
        --depth_;
        return true;
      }
      if (s_[at_] == '>') {
        Advance(1);
        break;
      }
      // Without a blank before it, another attribute is refused, as in a="1"b="2".
      if (at_ == before) return Fail("not well-formed (invalid token)");
      std::string attribute;
      if (!Name(attribute)) return false;
      if (!attributes.insert(attribute).second) return Fail("duplicate attribute");
      Skip_Blanks();
      if (at_ >= s_.size() || s_[at_] != '=') return Fail("not well-formed (invalid token)");
      Advance(1);
      Skip_Blanks();
      if (at_ >= s_.size() || (s_[at_] != '"' && s_[at_] != '\'')) {
        return Fail("not well-formed (invalid token)");
      }
      const char quote = s_[at_];
      Advance(1);
      // Reference moves past the whole of &quot; at once, so an escaped quote does not end the
      // value; the raw quote that opened it does.
      while (at_ < s_.size() && s_[at_] != quote) {
        if (s_[at_] == '<') return Fail("not well-formed (invalid token)");
        if (s_[at_] == '&') {
          if (!Reference()) return false;
        } else {
          Advance(1);
        }
      }
      if (at_ >= s_.size()) return Fail("unclosed token");
      Advance(1);
    }
    // Content, up to the matching end tag.
    for (;;) {
      if (at_ >= s_.size()) return Fail("no closing tag for <" + name + ">");
      // The end tag, comment, CDATA section and processing instruction are tested before the bare
      // '<', which is taken as the start of a child.
      if (s_.compare(at_, 2, "</") == 0) {
        Advance(2);
        std::string closing;
        if (!Name(closing)) return false;
        if (closing != name) return Fail("mismatched tag");
        Skip_Blanks();
        if (at_ >= s_.size() || s_[at_] != '>') return Fail("not well-formed (invalid token)");
        Advance(1);
        --depth_;
        return true;
      }
      if (s_.compare(at_, 4, "<!--") == 0) {
        if (!Comment()) return false;
      } else if (s_.compare(at_, 9, "<![CDATA[") == 0) {
        if (!Skip_Past("]]>", "CDATA section")) return false;
      } else if (s_.compare(at_, 2, "<?") == 0) {
        if (!Processing_Instruction()) return false;
      } else if (s_[at_] == '<') {
        // A name of its own for the child, so that this element's name is still there to compare
        // with its end tag.
        std::string child;
        if (!Element(child)) return false;
      } else if (s_[at_] == '&') {
        if (!Reference()) return false;
      } else if (s_.compare(at_, 3, "]]>") == 0) {
        // XML does not allow "]]>" in plain text; inside a CDATA section Skip_Past has already
        // taken it.
        return Fail("not well-formed (invalid token)");
      } else {
        Advance(1);
      }
    }
  }

  static constexpr int kMaxDepth = 256;
  // Held by reference: the text must outlive the Reader.
  const std::string& s_;
  size_t at_ = 0;
  int depth_ = 0;
  int line_ = 1;
  std::string reason_;
};

}  // namespace

bool Check_Xml_Builtin(const std::string& bytes, const std::string& file, std::string& root,
                       std::string& error) {
  Reader reader(bytes);
  // Emptied first, but filled while reading, so it may hold a name even when the result is false.
  // Use it only after true.
  root.clear();
  // Control characters other than tab and line ends are no XML characters.
  for (size_t i = 0; i < bytes.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
      const long line = 1 + std::count(bytes.begin(), bytes.begin() + static_cast<long>(i), '\n');
      error = platform::Format("%s line %ld: not well-formed (invalid token)", file.c_str(), line);
      return false;
    }
  }
  if (reader.Document(root)) return true;
  error = platform::Format("%s line %d: ", file.c_str(), reader.Line()) + reader.Reason();
  return false;
}

#ifndef GSL_HAVE_EXPAT
// Defined here only when GSL_HAVE_EXPAT is not set, so a build that sets it has to define
// Check_Xml elsewhere.
bool Check_Xml(const std::string& bytes, const std::string& file, std::string& root,
               std::string& error) {
  return Check_Xml_Builtin(bytes, file, root, error);
}
#endif

}  // namespace package
