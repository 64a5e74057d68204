// A small, strict reader of XML 1.0 with namespaces, for what calendar servers answer: a document
// is read whole into a tree of elements, each known by its namespace and local name, or refused
// with the reason. Refused: anything not well-formed, an unbound prefix, a document type
// declaration (no server answer needs one, and it is where entity tricks live), an entity other
// than the five predefined ones, a character XML does not allow (NUL, most control characters,
// an invalid UTF-8 sequence) whether written or referenced, and a nesting deeper than a server's
// answer ever goes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct XmlElement {
  std::string Namespace;  // the namespace name its prefix (or the default) is bound to; "" none
  std::string Name;       // the local name, without its prefix
  // The character data directly inside it (CDATA sections included), references resolved, line
  // ends read as XML reads them (CR LF and a lone CR are LF; "&#13;" stays CR).
  std::string Text;
  std::vector<XmlElement> Children;

  bool Is(std::string_view ns, std::string_view name) const {
    return Namespace == ns && Name == name;
  }
  // The first child of that name, or null.
  const XmlElement* Child(std::string_view ns, std::string_view name) const;
};

// Elements nested deeper than this are refused: a multistatus goes six deep.
constexpr size_t XmlMaxDepth = 64;

// Reads a UTF-8 document (with or without a byte order mark; an XML declaration may name UTF-8
// or US-ASCII only). False with the reason in words, and the line it was found on.
bool ReadXml(std::string_view bytes, XmlElement* root, std::string* why);
