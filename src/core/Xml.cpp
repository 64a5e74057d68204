/*
 * Reads a UTF-8 XML document into a tree of XmlElement in one pass over a string view. ReadXml
 * makes a Reader, whose ReadDocument first refuses any byte that is no allowed character, then
 * checks an optional declaration, then walks tags, text, CDATA and skipped markup with a stack of
 * open elements. Namespace declarations go on a stack of prefix bindings that ReadStartTag and
 * Resolve share, and each element's count of bindings is restored when it closes, so a prefix
 * holds only inside the element that declares it. Each failure goes through Fail, which keeps the
 * reason and leaves the position where reading stopped, so Read can add the line.
 */
#include "core/Xml.h"

#include <utility>

namespace {

const char XmlNamespace[] = "http://www.w3.org/XML/1998/namespace";
const char XmlnsNamespace[] = "http://www.w3.org/2000/xmlns/";

// A character XML allows (its Char production).
bool AllowedChar(unsigned long c) {
  // Excludes NUL and every C0 control except tab, LF and CR, the surrogate range D800–DFFF, and
  // FFFE and FFFF.
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
         (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// The offset of the first byte that is no allowed character in UTF-8, or npos.
size_t FirstBadChar(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      if (!AllowedChar(b)) return i;
      ++i;
      continue;
    }
    // A lead byte 110xxxxx starts a two-byte sequence, 1110xxxx three and 11110xxx four. n counts
    // the continuation bytes, c starts from the lead's payload bits, and least is the smallest
    // code that needs this length; a stray continuation byte or an F8–FF lead falls to the else
    // and is refused.
    size_t n = 0;
    unsigned long c = 0, least = 0;
    if ((b & 0xE0) == 0xC0) {
      n = 1, c = b & 0x1F, least = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      n = 2, c = b & 0x0F, least = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
      n = 3, c = b & 0x07, least = 0x10000;
    } else {
      return i;
    }
    for (size_t k = 1; k <= n; ++k) {
      // A sequence cut off by the end of the input is refused at its lead byte, so the offset
      // returned always points at a lead.
      if (i + k >= s.size()) return i;
      const unsigned char t = static_cast<unsigned char>(s[i + k]);
      if ((t & 0xC0) != 0x80) return i;
      // Each continuation byte adds six bits: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
      c = (c << 6) | (t & 0x3F);
    }
    // Overlong forms and surrogates are no characters.
    if (c < least || (c >= 0xD800 && c <= 0xDFFF) || !AllowedChar(c)) return i;
    i += n + 1;
  }
  return std::string_view::npos;
}

// Its only caller checks the code with AllowedChar first, so it never gets a surrogate or a value
// above 10FFFF; 0xE9 comes out as C3 A9.
void AppendUtf8(std::string* out, unsigned long code) {
  if (code < 0x80) {
    *out += static_cast<char>(code);
  } else if (code < 0x800) {
    *out += static_cast<char>(0xC0 | (code >> 6));
    *out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    *out += static_cast<char>(0xE0 | (code >> 12));
    *out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    *out += static_cast<char>(0xF0 | (code >> 18));
    *out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    *out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// The four blanks of XML's S production.
bool Blank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Any byte of 0x80 or more counts, so a multibyte UTF-8 name character passes byte by byte without
// its code point being held to XML's name ranges.
bool NameStart(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || u >= 0x80;
}

bool NameChar(char c) {
  return NameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// One namespace declaration in scope. An empty Prefix is the default namespace, and an empty
// Namespace under it undeclares the default.
struct Binding {
  std::string Prefix, Namespace;
};

class Reader {
 public:
  explicit Reader(std::string_view s) : s_(s) {}

  bool Read(XmlElement* root, std::string* why) {
    bool ok = ReadDocument(root);
    if (!ok) {
      size_t line = 1;
      for (size_t i = 0; i < at_ && i < s_.size(); ++i)
        if (s_[i] == '\n') ++line;
      *why = "line " + std::to_string(line) + ": " + why_;
    }
    return ok;
  }

 private:
  // Always false, so callers can write return Fail(...).
  bool Fail(std::string why) {
    why_ = std::move(why);
    return false;
  }
  // A remainder shorter than `what` compares unequal, so no match is found past the end.
  bool Starts(std::string_view what) const { return s_.compare(at_, what.size(), what) == 0; }
  void SkipBlanks() {
    while (at_ < s_.size() && Blank(s_[at_])) ++at_;
  }

  bool ReadName(std::string* name) {
    if (at_ >= s_.size() || !NameStart(s_[at_])) return Fail("a name was expected");
    const size_t start = at_;
    while (at_ < s_.size() && NameChar(s_[at_])) ++at_;
    *name = std::string(s_.substr(start, at_ - start));
    return true;
  }

  // A reference after '&': appended to `out`.
  bool ReadReference(std::string* out) {
    // at_ is on the '&'. The name runs to the next ';', and a ';' more than 40 bytes on is refused
    // as unfinished rather than searched on.
    const size_t semi = s_.find(';', at_);
    if (semi == std::string_view::npos || semi - at_ > 40) return Fail("an unfinished reference");
    const std::string_view name = s_.substr(at_ + 1, semi - at_ - 1);
    at_ = semi + 1;
    if (name == "amp") return *out += '&', true;
    if (name == "lt") return *out += '<', true;
    if (name == "gt") return *out += '>', true;
    if (name == "quot") return *out += '"', true;
    if (name == "apos") return *out += '\'', true;
    // Only the five predefined entities are known, since a document type declaration, the only
    // place others could be defined, is refused.
    if (name.empty() || name[0] != '#')
      return Fail("an entity no server's answer can define: &" + std::string(name) + ";");
    // Only a lowercase 'x' marks hex, so &#X41; is refused, because 'X' is no decimal digit.
    const bool hex = name.size() > 1 && name[1] == 'x';
    const std::string_view digits = name.substr(hex ? 2 : 1);
    if (digits.empty()) return Fail("an empty character reference");
    unsigned long code = 0;
    for (char d : digits) {
      int v = -1;
      if (d >= '0' && d <= '9') v = d - '0';
      if (hex && d >= 'a' && d <= 'f') v = d - 'a' + 10;
      if (hex && d >= 'A' && d <= 'F') v = d - 'A' + 10;
      if (v < 0)
        return Fail("a character reference that is no number: &" + std::string(name) + ";");
      // &#x41; gives 4·16 + 1 = 65, which is 'A'.
      code = code * (hex ? 16 : 10) + static_cast<unsigned long>(v);
      // Stopping once past 10FFFF keeps a long digit run from overflowing; the value left then
      // fails AllowedChar.
      if (code > 0x10FFFF) break;
    }
    // Also refuses &#0; and references to surrogates.
    if (!AllowedChar(code))
      return Fail("a reference to a character XML does not allow: &" + std::string(name) + ";");
    AppendUtf8(out, code);
    return true;
  }

  // Character data up to the next '<' (or the end), appended to `out`.
  bool ReadText(std::string* out) {
    while (at_ < s_.size() && s_[at_] != '<') {
      const char c = s_[at_];
      if (c == '&') {
        if (!ReadReference(out)) return false;
      } else if (c == '\r') {
        *out += '\n';
        // CR LF and a lone CR both become one LF. A CR written as &#13; took the reference path
        // and stays CR.
        ++at_;
        if (at_ < s_.size() && s_[at_] == '\n') ++at_;
      } else if (c == ']' && Starts("]]>")) {
        // XML forbids this sequence in character data even though it closes nothing here.
        return Fail("\"]]>\" outside a CDATA section");
      } else {
        *out += c;
        ++at_;
      }
    }
    return true;
  }

  // "<!--" ... "-->", or "<?" ... "?>" (not the declaration): skipped.
  bool SkipMarkup() {
    if (Starts("<!--")) {
      // Taking the first "--" and requiring '>' right after it refuses any comment with "--"
      // inside it.
      const size_t end = s_.find("--", at_ + 4);
      if (end == std::string_view::npos || end + 2 >= s_.size() || s_[end + 2] != '>')
        return Fail("a comment that is not closed as XML closes one");
      at_ = end + 3;
      return true;
    }
    const size_t end = s_.find("?>", at_ + 2);
    if (end == std::string_view::npos) return Fail("an unfinished processing instruction");
    // The declaration is recognised only when "xml" or "XML" is followed by a blank or '?', so
    // "<?xml-stylesheet" is skipped like any processing instruction.
    const std::string_view target = s_.substr(at_ + 2, 3);
    if ((target == "xml" || target == "XML") && at_ + 5 < s_.size() &&
        (Blank(s_[at_ + 5]) || s_[at_ + 5] == '?'))
      return Fail("an XML declaration that is not at the start");
    at_ = end + 2;
    return true;
  }

  bool ReadDeclaration() {
    // Only the encoding pseudo-attribute is looked at; version and standalone are passed over.
    const size_t end = s_.find("?>", at_);
    if (end == std::string_view::npos) return Fail("an unfinished XML declaration");
    const std::string_view decl = s_.substr(at_, end - at_);
    const size_t encoding = decl.find("encoding");
    if (encoding != std::string_view::npos) {
      size_t q = decl.find_first_of("\"'", encoding);
      if (q == std::string_view::npos) return Fail("an XML declaration that cannot be read");
      const size_t close = decl.find(decl[q], q + 1);
      if (close == std::string_view::npos) return Fail("an XML declaration that cannot be read");
      // The name between matching quotes is lowercased, so encoding='UTF-8' passes as "utf-8".
      std::string name(decl.substr(q + 1, close - q - 1));
      for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (name != "utf-8" && name != "utf8" && name != "us-ascii" && name != "ascii")
        return Fail("an encoding other than UTF-8: " + name);
    }
    at_ = end + 2;
    return true;
  }

  // Between the elements at the top: blanks, comments and processing instructions only.
  bool ReadMisc() {
    while (true) {
      SkipBlanks();
      // Returns at the end of input or with at_ on a '<' of an element, which it leaves
      // unconsumed.
      if (at_ >= s_.size()) return true;
      if (Starts("<!DOCTYPE")) return Fail("a document type declaration");
      if (Starts("<!--") || Starts("<?")) {
        if (!SkipMarkup()) return false;
        continue;
      }
      if (s_[at_] != '<') return Fail("text outside the document's element");
      return true;
    }
  }

  // Splits a qualified name at its colon and searches bindings from the innermost outward, so an
  // inner declaration of a prefix hides an outer one.
  bool Resolve(const std::string& qname, bool attribute, std::string* ns, std::string* local) {
    const size_t colon = qname.find(':');
    if (colon == std::string::npos) {
      *local = qname;
      ns->clear();
      if (attribute) return true;  // an attribute without a prefix is in no namespace
      for (size_t i = bindings_.size(); i-- > 0;)
        if (bindings_[i].Prefix.empty()) {
          *ns = bindings_[i].Namespace;
          break;
        }
      return true;
    }
    const std::string prefix = qname.substr(0, colon);
    *local = qname.substr(colon + 1);
    // Refuses names such as ":a", "a:" and "a:b:c".
    if (prefix.empty() || local->empty() || local->find(':') != std::string::npos)
      return Fail("a name with a misplaced colon: " + qname);
    // The xml prefix is bound without any declaration.
    if (prefix == "xml") {
      *ns = XmlNamespace;
      return true;
    }
    for (size_t i = bindings_.size(); i-- > 0;)
      if (bindings_[i].Prefix == prefix) {
        *ns = bindings_[i].Namespace;
        return true;
      }
    return Fail("a prefix bound to no namespace: " + prefix);
  }

  // A start tag at '<', read into `element`: its name resolved in the namespaces it declares.
  bool ReadStartTag(XmlElement* element, std::string* qname, bool* empty) {
    ++at_;
    if (!ReadName(qname)) return false;
    std::vector<std::pair<std::string, std::string>> attributes;
    while (true) {
      // The position before the blanks tells whether at least one blank separates this attribute
      // from the name or from the attribute before it.
      const size_t before = at_;
      SkipBlanks();
      if (at_ >= s_.size()) return Fail("an unfinished start tag");
      if (Starts("/>") || s_[at_] == '>') {
        *empty = s_[at_] == '/';
        at_ += *empty ? 2 : 1;
        break;
      }
      if (at_ == before) return Fail("attributes without a blank between them");
      std::string name, value;
      if (!ReadName(&name)) return false;
      SkipBlanks();
      if (at_ >= s_.size() || s_[at_] != '=') return Fail("an attribute without a value");
      ++at_;
      SkipBlanks();
      if (at_ >= s_.size() || (s_[at_] != '"' && s_[at_] != '\'')) return Fail("an unquoted value");
      const char quote = s_[at_++];
      while (at_ < s_.size() && s_[at_] != quote) {
        const char c = s_[at_];
        if (c == '<') return Fail("'<' in an attribute's value");
        if (c == '&') {
          if (!ReadReference(&value)) return false;
          continue;
        }
        // Each tab, LF or CR becomes a space, and a CR LF pair becomes one space; a character
        // written as a reference is kept as it is.
        value += Blank(c) ? ' ' : c;
        ++at_;
        if (c == '\r' && at_ < s_.size() && s_[at_] == '\n') ++at_;
      }
      if (at_ >= s_.size()) return Fail("an unfinished attribute value");
      ++at_;
      // Duplicates are compared by qualified name as written.
      for (const auto& [seen, unused] : attributes)
        if (seen == name) return Fail("an attribute given twice: " + name);
      attributes.emplace_back(name, value);
    }
    // The namespaces this element declares hold for it and what it contains.
    for (const auto& [name, value] : attributes) {
      // All declarations are taken in before any name is resolved, so an element's own xmlns:p
      // already applies to its own name and attributes.
      if (name == "xmlns") {
        if (value == XmlNamespace || value == XmlnsNamespace)
          return Fail("a reserved namespace made the default");
        bindings_.push_back({"", value});
      } else if (name.compare(0, 6, "xmlns:") == 0) {
        const std::string prefix = name.substr(6);
        // Refuses an empty prefix, xmlns:xmlns, binding xml to another namespace, and undeclaring
        // a prefix with an empty value.
        if (prefix.empty() || prefix.find(':') != std::string::npos || prefix == "xmlns" ||
            (prefix == "xml" && value != XmlNamespace) || value.empty())
          return Fail("a namespace declaration XML does not allow: " + name);
        bindings_.push_back({prefix, value});
      }
    }
    for (const auto& [name, unused] : attributes) {
      std::string ns, local;
      // Attribute names are only checked for a bound prefix. Their namespaces are not kept, since
      // XmlElement holds no attributes.
      if (name != "xmlns" && name.compare(0, 6, "xmlns:") != 0 && !Resolve(name, true, &ns, &local))
        return false;
    }
    return Resolve(*qname, false, &element->Namespace, &element->Name);
  }

  bool ReadDocument(XmlElement* root) {
    // A UTF-8 byte order mark is stepped over and is not character data.
    if (Starts("\xEF\xBB\xBF")) at_ = 3;
    // The whole rest of the input is checked once up front. at_ is moved to the bad byte so the
    // reported line is where that byte sits.
    if (FirstBadChar(s_.substr(at_)) != std::string_view::npos) {
      at_ += FirstBadChar(s_.substr(at_));
      return Fail("a byte that is no character XML allows (not UTF-8, or a control character)");
    }
    // A declaration is recognised only here, at the very start after any byte order mark;
    // SkipMarkup refuses one anywhere else.
    if (Starts("<?xml") && at_ + 5 < s_.size() && (Blank(s_[at_ + 5]) || s_[at_ + 5] == '?')) {
      if (!ReadDeclaration()) return false;
    }
    if (!ReadMisc()) return false;
    if (at_ >= s_.size()) return Fail("no element");

    // The elements open, outermost first, with the number of bindings before each.
    struct Open {
      XmlElement* Element;
      std::string QName;
      size_t Bindings;
    };
    std::vector<Open> open;
    *root = XmlElement();
    while (true) {
      if (at_ >= s_.size()) return Fail("the document ends inside an element");
      if (s_[at_] != '<') {
        if (open.empty()) return Fail("text outside the document's element");
        // Text goes to the innermost open element, so text split by a child is joined:
        // <a>x<b/>y</a> gives a Text of "xy".
        if (!ReadText(&open.back().Element->Text)) return false;
        continue;
      }
      if (Starts("</")) {
        at_ += 2;
        std::string qname;
        if (!ReadName(&qname)) return false;
        SkipBlanks();
        if (at_ >= s_.size() || s_[at_] != '>') return Fail("an unfinished end tag");
        ++at_;
        if (open.empty() || open.back().QName != qname)
          return Fail("an end tag that closes no open element: " + qname);
        // Going back to the saved count ends the scope of every declaration this element made.
        bindings_.resize(open.back().Bindings);
        open.pop_back();
        if (open.empty()) break;  // the document's element is closed
        continue;
      }
      if (Starts("<![CDATA[")) {
        if (open.empty()) return Fail("a CDATA section outside the document's element");
        const size_t end = s_.find("]]>", at_ + 9);
        if (end == std::string_view::npos) return Fail("an unfinished CDATA section");
        // CDATA content is copied as written, with no references resolved; only line ends are
        // folded the way ReadText folds them.
        for (size_t i = at_ + 9; i < end; ++i) {
          if (s_[i] == '\r') {
            open.back().Element->Text += '\n';
            if (i + 1 < end && s_[i + 1] == '\n') ++i;
          } else {
            open.back().Element->Text += s_[i];
          }
        }
        at_ = end + 3;
        continue;
      }
      if (Starts("<!DOCTYPE")) return Fail("a document type declaration");
      if (Starts("<!--") || Starts("<?")) {
        if (!SkipMarkup()) return false;
        continue;
      }
      // Any other "<!" is refused; "<!DOCTYPE" was caught above.
      if (Starts("<!")) return Fail("markup XML does not allow here");
      // With 64 elements open, a 65th start tag is refused.
      if (open.size() >= XmlMaxDepth) return Fail("elements nested too deep");
      // The first start tag fills *root itself; later ones become children of the innermost open
      // element.
      XmlElement* element = root;
      if (!open.empty()) {
        // Only the innermost open element's Children grows, and a new child is added only after
        // its previous sibling has closed. The pointers held in open therefore stay valid when
        // that vector reallocates.
        open.back().Element->Children.emplace_back();
        element = &open.back().Element->Children.back();
      }
      const size_t bindings = bindings_.size();
      std::string qname;
      bool empty = false;
      if (!ReadStartTag(element, &qname, &empty)) return false;
      // An empty-element tag opens nothing, so its declarations end with it; if it is the
      // document's element, the document is done.
      if (empty) {
        bindings_.resize(bindings);
        if (open.empty()) break;
        continue;
      }
      open.push_back(Open{element, std::move(qname), bindings});
    }
    // After the document's element, only blanks, comments and processing instructions may follow.
    if (!ReadMisc()) return false;
    if (at_ < s_.size()) return Fail("more than one element at the top");
    return true;
  }

  std::string_view s_;
  size_t at_ = 0;
  std::string why_;
  std::vector<Binding> bindings_;
};

}  // namespace

// Matches on namespace and local name together, so a child with the same local name in another
// namespace is passed over.
const XmlElement* XmlElement::Child(std::string_view ns, std::string_view name) const {
  for (const XmlElement& child : Children)
    if (child.Is(ns, name)) return &child;
  return nullptr;
}

// Each call gets a new Reader, because Read resets neither the position nor the bindings.
bool ReadXml(std::string_view bytes, XmlElement* root, std::string* why) {
  Reader reader(bytes);
  return reader.Read(root, why);
}
