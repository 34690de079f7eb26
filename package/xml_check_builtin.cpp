// The check for builds without expat (the Windows cross build), built and
// tested everywhere: a strict reader of the XML that facility definitions use. It refuses what
// expat refuses for such documents: unbalanced or crossed tags, unquoted or repeated attributes,
// '<' or an unknown entity in text or values, content outside the root element, and a document type
// declaration.
#include <cstring>
#include <set>
#include <vector>

#include "package/xml_check.h"
#include "platform/format.h"

namespace package {

namespace {

class Reader {
 public:
  explicit Reader(const std::string& text) : s_(text) {}

  bool Document(std::string& root) {
    if (s_.compare(0, 3, "\xEF\xBB\xBF") == 0) at_ = 3;
    if (s_.compare(at_, 5, "<?xml") == 0 && !Processing_Instruction()) return false;
    bool seen_root = false;
    for (;;) {
      Skip_Blanks();
      if (at_ >= s_.size()) break;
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
    return seen_root || Fail("no element found");
  }

  int Line() const { return line_; }
  const std::string& Reason() const { return reason_; }

 private:
  bool Fail(const std::string& reason) {
    reason_ = reason;
    return false;
  }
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
      Advance(s_.size());
      return Fail(std::string("unclosed ") + what);
    }
    Advance(found + strlen(end) - at_);
    return true;
  }
  bool Comment() {
    Advance(4);
    const size_t end = s_.find("--", at_);
    if (end == std::string::npos) return Skip_Past("-->", "comment");
    Advance(end - at_);
    if (s_.compare(at_, 3, "-->") != 0) return Fail("\"--\" inside a comment");
    Advance(3);
    return true;
  }
  bool Processing_Instruction() { return Skip_Past("?>", "processing instruction"); }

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
    const size_t start = at_;
    while (at_ < s_.size() && Name_Char(static_cast<unsigned char>(s_[at_]))) ++at_;
    name = s_.substr(start, at_ - start);
    return true;
  }
  // An entity or character reference at '&'.
  bool Reference() {
    const size_t end = s_.find(';', at_);
    if (end == std::string::npos || end - at_ > 12) return Fail("not well-formed (invalid token)");
    const std::string body = s_.substr(at_ + 1, end - at_ - 1);
    static const std::set<std::string> known = {"lt", "gt", "amp", "quot", "apos"};
    bool ok = known.count(body) > 0;
    if (!ok && body.size() > 1 && body[0] == '#') {
      const bool hex = body[1] == 'x';
      const std::string digits = body.substr(hex ? 2 : 1);
      ok = !digits.empty() && digits.find_first_not_of(hex ? "0123456789abcdefABCDEF"
                                                           : "0123456789") == std::string::npos;
    }
    if (!ok) return Fail("undefined entity");
    Advance(end + 1 - at_);
    return true;
  }
  bool Element(std::string& name) {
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
        std::string child;
        if (!Element(child)) return false;
      } else if (s_[at_] == '&') {
        if (!Reference()) return false;
      } else {
        Advance(1);
      }
    }
  }

  static constexpr int kMaxDepth = 256;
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
  root.clear();
  if (bytes.find('\0') != std::string::npos) {
    error = file + " line 1: not well-formed (a zero byte)";
    return false;
  }
  if (reader.Document(root)) return true;
  error = platform::Format("%s line %d: ", file.c_str(), reader.Line()) + reader.Reason();
  return false;
}

#ifndef GSL_HAVE_EXPAT
bool Check_Xml(const std::string& bytes, const std::string& file, std::string& root,
               std::string& error) {
  return Check_Xml_Builtin(bytes, file, root, error);
}
#endif

}  // namespace package
