/*
 * Turns records into an XML document and back. When writing, each record is split into text and
 * byte pieces by a codec, rendered as one element and added to the caller's memory block or to a
 * buffer that goes to a temporary file, which close ends and renames. When reading, the whole
 * document is parsed and validated first and its record nodes are listed, so that each read
 * converts just the next one. A Document starts with startWrite or startRead, and its later calls
 * branch on the mode and on whether a file name was given.
 */
#include "document.h"

#include <libxml/parser.h>
#include <libxml/relaxng.h>
#include <libxml/xmlwriter.h>

#include <cstring>
#include <mutex>
#include <unordered_map>

#include "q9tvmprc/q9tvmprc.h"
#include "w32base/errors.h"
#include "w32base/files.h"
#include "w32base/sync.h"

namespace q9tvmprc {

namespace {

// Declared as the default namespace of the root, so the record elements inside belong to it
// without a prefix.
constexpr char kNamespace[] = "urn:zun:print:xml-output:1";
// An array and not a pointer, so that sizeof gives its 11 characters plus the NUL, 12 bytes;
// writeBlock counts on that.
constexpr char kClosing[] = "</records>\n";
constexpr size_t kFileBlock = 64 * 1024;  // bytes gathered before a file write
// Detail codes of the library's failures.
constexpr LONG kDetailOpen = 1, kDetailWrite = 2, kDetailRename = 3, kDetailFull = 4, kDetailParse = 5,
               kDetailSchema = 6, kDetailText = 7, kDetailLength = 8, kDetailEnd = 9, kDetailConverter = 10;

// Returns false so that a failing step can end with one return statement. The status pointer is
// stored as it is; callers pass literals, which outlive the failure.
bool fail(Failure* failure, const char* status, LONG detail, std::string message) {
  *failure = Failure{status, detail, std::move(message)};
  return false;
}

// Serves the document head, which is put together as a plain string and not by libxml2's writer.
// The double quote is escaped because the text stands inside a double-quoted attribute.
std::string escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

const xmlChar* x(const char* text) { return reinterpret_cast<const xmlChar*>(text); }

// Names (form, record, writer) are system text, code page 932; a name that
// does not convert exactly, or holds blanks other than spaces, is kept as
// bytes in the "-bytes" form of its attribute.
std::optional<std::string> convertName(const std::string& name) {
  // The error pointer may be null here: makeCodec returns the Shift-JIS codec before it would use
  // it.
  std::unique_ptr<Codec> sjis = makeCodec(CodeKind::kSjis, nullptr);
  const auto* data = reinterpret_cast<const BYTE*>(name.data());
  auto text = sjis->toUtf8(data, name.size());
  if (!text) return std::nullopt;
  // XML 1.0 forbids control characters other than tab, line feed and carriage return, and a parser
  // turns those three into spaces when they stand raw in an attribute.
  for (unsigned char c : *text)
    if (c < 0x20) return std::nullopt;
  // Code page 932 has more than one byte pair for some characters, so a name can convert and still
  // come back as other bytes. The comparison sends such a name to the byte form.
  const auto back = sjis->fromUtf8(*text);
  if (!back || back->size() != name.size() || (!name.empty() && std::memcmp(back->data(), data, name.size())))
    return std::nullopt;
  return text;
}

// Records of a job repeat a few form and record names: their attribute
// text is kept once converted.
std::optional<std::string> nameText(const std::string& name) {
  // One cache per thread, so no lock is needed. Names that do not convert are kept too, as an
  // empty optional, and are not tried again while they stay in the cache.
  thread_local std::unordered_map<std::string, std::optional<std::string>> known;
  auto found = known.find(name);
  if (found != known.end()) return found->second;
  // Emptying the whole map at 256 names bounds its memory; a dropped name is simply converted
  // again.
  if (known.size() >= 256) known.clear();
  return known.emplace(name, convertName(name)).first->second;
}

// Writes one of the two attribute forms, which nameOf looks for in the same order. A name of the
// bytes 41 0A holds a line feed, so it becomes name-bytes with the value 410A.
void writeName(xmlTextWriterPtr w, const char* attribute, const std::string& name) {
  if (auto text = nameText(name)) {
    xmlTextWriterWriteAttribute(w, x(attribute), x(text->c_str()));
    return;
  }
  const std::string bytesName = std::string(attribute) + "-bytes";
  const std::string hex = toHex(reinterpret_cast<const BYTE*>(name.data()), name.size());
  xmlTextWriterWriteAttribute(w, x(bytesName.c_str()), x(hex.c_str()));
}

// One record element, its text escaped by libxml2's writer.
std::string recordElement(const std::string& form, const std::string& name, CodeKind kind,
                          const std::vector<Piece>& pieces) {
  xmlBufferPtr buffer = xmlBufferCreate();
  xmlTextWriterPtr w = xmlNewTextWriterMemory(buffer, 0);
  xmlTextWriterStartElement(w, x("record"));
  writeName(w, "form", form);
  writeName(w, "name", name);
  xmlTextWriterWriteAttribute(w, x("code"), x(codeKindName(kind)));
  // A record that converts whole is the element's own text; otherwise its pieces become t and x
  // children in order. Shift-JIS bytes 41 00 42 give a t with A, an x with 00 and a t with B. The
  // read side tells the shapes apart by whether there are child elements.
  if (pieces.size() == 1 && pieces[0].text) {
    xmlTextWriterWriteString(w, x(pieces[0].utf8.c_str()));
  } else {
    for (const Piece& p : pieces) {
      if (p.text) {
        xmlTextWriterWriteElement(w, x("t"), x(p.utf8.c_str()));
      } else {
        const std::string hex = toHex(p.bytes.data(), p.bytes.size());
        xmlTextWriterWriteElement(w, x("x"), x(hex.c_str()));
      }
    }
  }
  xmlTextWriterEndElement(w);
  // Freeing the writer flushes what it still holds into the buffer, so this must come before the
  // content is taken. The buffer is not freed with it.
  xmlFreeTextWriter(w);
  std::string element(reinterpret_cast<const char*>(xmlBufferContent(buffer)), size_t(xmlBufferLength(buffer)));
  xmlBufferFree(buffer);
  element += '\n';
  return element;
}

// A missing and an empty attribute both give empty text; only the present flag tells them apart,
// and an empty name is a valid text form. The value from libxml2 is a copy that has to be freed.
std::string attribute(xmlNodePtr node, const char* name, bool* present) {
  xmlChar* value = xmlGetProp(node, x(name));
  *present = value != nullptr;
  std::string text = value ? reinterpret_cast<const char*>(value) : "";
  xmlFree(value);
  return text;
}

std::string content(xmlNodePtr node) {
  xmlChar* value = xmlNodeGetContent(node);
  std::string text = value ? reinterpret_cast<const char*>(value) : "";
  xmlFree(value);
  return text;
}

// A name attribute back to its bytes: the text form in code page 932, or
// the bytes form.
std::optional<std::string> nameOf(xmlNodePtr node, const char* attributeName) {
  bool present = false;
  const std::string text = attribute(node, attributeName, &present);
  if (present) {
    std::unique_ptr<Codec> sjis = makeCodec(CodeKind::kSjis, nullptr);
    auto bytes = sjis->fromUtf8(text);
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
  }
  // Reached only without the text form. Hex of odd length or with other characters gives no name,
  // while empty hex gives an empty name.
  const auto bytes = fromHex(attribute(node, (std::string(attributeName) + "-bytes").c_str(), &present));
  if (!bytes) return std::nullopt;
  return std::string(bytes->begin(), bytes->end());
}

// The schema, parsed once for the process.
xmlRelaxNGPtr schema() {
  static std::once_flag once;
  static xmlRelaxNGPtr parsed = nullptr;
  // Concurrent first callers wait for one parse. The result is shared and never freed; each
  // validation brings its own context.
  std::call_once(once, [] {
    xmlRelaxNGParserCtxtPtr context = xmlRelaxNGNewMemParserCtxt(kSchemaText, int(std::strlen(kSchemaText)));
    parsed = xmlRelaxNGParse(context);
    xmlRelaxNGFreeParserCtxt(context);
  });
  return parsed;
}

// Keeps the first message of a validation.
void keepFirstError(void* data, xmlErrorPtr error) {
  // The data pointer is the string that parse registers with this callback. Later errors of the
  // same validation find it filled and leave it alone.
  auto* message = static_cast<std::string*>(data);
  if (message->empty() && error && error->message) *message = error->message;
}

// libxml2 ends its messages with a line break, which would otherwise land in the caller's message
// field.
std::string trimmed(std::string message) {
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
  return message;
}

}  // namespace

// A document dropped without a successful close takes its temporary file with it. After a
// successful close both file fields are empty and only the tree is freed.
Document::~Document() {
  dropFile();
  if (doc_) xmlFreeDoc(doc_);
}

void Document::dropFile() {
  // The handle goes first, because the file was opened without sharing and cannot be deleted while
  // it is open. Both fields are reset, so a second call does nothing.
  if (handle_) {
    CloseHandle(static_cast<HANDLE>(handle_));
    handle_ = nullptr;
  }
  if (!temporary_.empty()) {
    DeleteFileA(temporary_.c_str());
    temporary_.clear();
  }
}

bool Document::startWrite(const std::string& file, BYTE* memory, DWORD size, CodeKind kind, const std::string& writer,
                          Failure* failure) {
  writing_ = true;
  kind_ = kind;
  file_ = file;
  // The head is kept as a member because takeBlock writes it again at the start of each new memory
  // block.
  head_ = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<records xmlns=\"";
  head_ += kNamespace;
  head_ += "\"";
  if (!writer.empty()) {
    const auto text = nameText(writer);
    head_ +=
        " writer=\"" + escape(text ? *text : toHex(reinterpret_cast<const BYTE*>(writer.data()), writer.size())) + "\"";
  }
  head_ += ">\n";
  if (file.empty()) return takeBlock(memory, size, failure);
  // The document is written under a temporary name of the same folder and
  // takes its own name at the close.
  const size_t slash = file.find_last_of("\\/");
  // The name doc.xml gives the current folder, out\doc.xml gives out, and \doc.xml keeps its one
  // slash, since an empty folder name would result otherwise.
  const std::string folder = slash == std::string::npos ? "." : file.substr(0, slash == 0 ? 1 : slash);
  char temporary[MAX_PATH + 1] = "";
  if (!GetTempFileNameA(folder.c_str(), "xml", 0, temporary))
    return fail(failure, DOLPXML_STATUS_FILE, LONG(GetLastError()), "Cannot make a file in the folder of " + file);
  temporary_ = temporary;
  // GetTempFileNameA with the number 0 has already created the empty file, so this opens it over,
  // and a failure here has to delete it.
  HANDLE h = CreateFileA(temporary, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    // Taken before DeleteFileA, which can change the last error.
    const LONG error = LONG(GetLastError());
    DeleteFileA(temporary);
    temporary_.clear();
    return fail(failure, DOLPXML_STATUS_FILE, error, "Cannot write the file " + file);
  }
  handle_ = h;
  return appendFile(head_, failure);
}

// Touches the file only once 64 KiB have gathered, so a write error may show up at a later record
// or at the close. With 65,000 bytes pending, an element of 600 makes 65,600, and all of them go
// out in one write.
bool Document::appendFile(const std::string& text, Failure* failure) {
  pending_ += text;
  return pending_.size() < kFileBlock || flushFile(failure);
}

bool Document::flushFile(Failure* failure) {
  DWORD written = 0;
  const bool ok = WriteFile(static_cast<HANDLE>(handle_), pending_.data(), DWORD(pending_.size()), &written, nullptr) &&
                  written == pending_.size();
  // Cleared on failure too: the file may now end inside a record, so nothing more is added. The
  // failed flag makes later writes refuse and close delete the file.
  pending_.clear();
  if (ok) return true;
  failed_ = true;
  return fail(failure, DOLPXML_STATUS_FILE, kDetailWrite, "Cannot write the file " + file_);
}

// The block holds the document so far, its closing tag and a NUL, so that
// it is a whole document after every record.
bool Document::writeBlock(const std::string& element, Failure* failure) {
  // With 100 bytes used, an element of 50 needs 100 + 50 + 12 = 162 bytes. The test comes before
  // the first copy, so a full block still holds its earlier records as a whole document.
  const size_t needed = used_ + element.size() + sizeof kClosing;  // the closing tag and its NUL
  if (!memory_ || needed > memorySize_)
    return fail(failure, DOLPXML_STATUS_FILE, kDetailFull, "The memory block is full.");
  std::memcpy(memory_ + used_, element.data(), element.size());
  used_ += element.size();
  // Not counted in used_, so the next element overwrites this tag and a new one follows it.
  std::memcpy(memory_ + used_, kClosing, sizeof kClosing);
  return true;
}

bool Document::takeBlock(BYTE* memory, DWORD size, Failure* failure) {
  if (!writing_) {
    // The listed nodes belong to the old tree, so the list is emptied before the tree is freed.
    records_.clear();
    next_ = 0;
    if (doc_) xmlFreeDoc(doc_);
    doc_ = nullptr;
    if (!memory) return fail(failure, DOLPXML_STATUS_CALL, kDetailParse, "No memory block was given.");
    // The document ends at its NUL, or at the block's size when there is none; bytes left behind
    // the NUL are not parsed.
    return parse(memory, strnlen(reinterpret_cast<const char*>(memory), size), failure);
  }
  memory_ = memory;
  memorySize_ = size;
  used_ = 0;
  return writeBlock(head_, failure);
}

bool Document::startRead(const std::string& file, const BYTE* memory, DWORD size, Failure* failure) {
  writing_ = false;
  file_ = file;
  // The cast only fits the shared signature: with writing_ false, takeBlock does not write to the
  // block.
  if (file.empty()) return takeBlock(const_cast<BYTE*>(memory), size, failure);
  HANDLE h =
      CreateFileA(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE)
    return fail(failure, DOLPXML_STATUS_FILE, LONG(GetLastError()), "Cannot open the file " + file);
  const DWORD length = GetFileSize(h, nullptr);
  Bytes data(length == INVALID_FILE_SIZE ? 0 : length);
  DWORD got = 0;
  // An unknown size skips the read, and a short read is refused below, so parse gets the whole
  // file or is not called.
  const BOOL read = length != INVALID_FILE_SIZE && ReadFile(h, data.data(), length, &got, nullptr);
  CloseHandle(h);
  if (!read || got != length) return fail(failure, DOLPXML_STATUS_FILE, kDetailOpen, "Cannot read the file " + file);
  return parse(data.data(), data.size(), failure);
}

bool Document::parse(const BYTE* data, size_t size, Failure* failure) {
  // No network, no entity substitution, no DTD: a document of this format
  // needs none of them.
  xmlParserCtxtPtr context = xmlNewParserCtxt();
  // The tree holds its own copies, so the caller's bytes are needed only during this call.
  doc_ = xmlCtxtReadMemory(context, reinterpret_cast<const char*>(data), int(size), nullptr, nullptr,
                           XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (!doc_) {
    xmlErrorPtr error = xmlCtxtGetLastError(context);
    std::string message = error && error->message ? trimmed(error->message) : "not well formed";
    xmlFreeParserCtxt(context);
    return fail(failure, DOLPXML_STATUS_FORMAT, kDetailParse, "The document is not well formed: " + message);
  }
  xmlFreeParserCtxt(context);
  // Tested apart from the schema, because RELAX NG describes elements, attributes and text but not
  // a document type declaration.
  if (xmlGetIntSubset(doc_))
    return fail(failure, DOLPXML_STATUS_FORMAT, kDetailSchema, "The document has a document type declaration.");
  std::string message;
  xmlRelaxNGValidCtxtPtr valid = xmlRelaxNGNewValidCtxt(schema());
  xmlRelaxNGSetValidStructuredErrors(valid, keepFirstError, &message);
  const int result = xmlRelaxNGValidateDoc(valid, doc_);
  xmlRelaxNGFreeValidCtxt(valid);
  // Zero means valid; a positive result is an invalid document and a negative one an internal
  // error, and both are refused.
  if (result != 0)
    return fail(failure, DOLPXML_STATUS_FORMAT, kDetailSchema,
                "The document is not of the schema: " + trimmed(message));
  // A well-formed document has a root element, so it is not tested for null. The line breaks
  // between records are text nodes and are passed over.
  for (xmlNodePtr n = xmlDocGetRootElement(doc_)->children; n; n = n->next)
    if (n->type == XML_ELEMENT_NODE) records_.push_back(n);
  return true;
}

// Codecs are made on first use and stay owned by the map. A failed one is not stored, so the next
// call tries again.
Codec* Document::codecFor(CodeKind kind, Failure* failure) {
  auto found = codecs_.find(kind);
  if (found != codecs_.end()) return found->second.get();
  std::string error;
  std::unique_ptr<Codec> codec = makeCodec(kind, &error);
  if (!codec) {
    fail(failure, DOLPXML_STATUS_CONVERTER, kDetailConverter, error);
    return nullptr;
  }
  return codecs_.emplace(kind, std::move(codec)).first->second.get();
}

bool Document::write(const std::string& form, const std::string& name, const BYTE* data, size_t size,
                     Failure* failure) {
  if (failed_) return fail(failure, DOLPXML_STATUS_FILE, kDetailWrite, "An earlier write of the document failed.");
  Codec* codec = codecFor(kind_, failure);
  if (!codec) return false;
  // The element is rendered whole before the document is touched, so a record that does not fit
  // leaves no half element in the block.
  const std::string element = recordElement(form, name, kind_, splitRecord(*codec, data, size));
  return file_.empty() ? writeBlock(element, failure) : appendFile(element, failure);
}

bool Document::read(BYTE* area, size_t capacity, std::string* name, size_t* length, Failure* failure) {
  if (next_ >= records_.size()) return fail(failure, DOLPXML_STATUS_END, kDetailEnd, "No record is left to read.");
  xmlNodePtr node = records_[next_];
  bool present = false;
  // Each record names its own code, so reading needs no code kind from the caller and one document
  // may mix them.
  const auto kind = codeKindNamed(attribute(node, "code", &present));
  const auto recordName = nameOf(node, "name");
  if (!kind || !recordName) return fail(failure, DOLPXML_STATUS_TEXT, kDetailText, "A record's name does not convert.");
  Codec* codec = codecFor(*kind, failure);
  if (!codec) return false;
  Bytes data;
  bool pieces = false;
  for (xmlNodePtr c = node->children; c; c = c->next) {
    if (c->type != XML_ELEMENT_NODE) continue;
    // One child element is enough to choose the piece form; text standing directly in the record
    // beside it is then ignored.
    pieces = true;
    const std::string text = content(c);
    const auto bytes =
        std::strcmp(reinterpret_cast<const char*>(c->name), "x") == 0 ? fromHex(text) : codec->fromUtf8(text);
    if (!bytes) return fail(failure, DOLPXML_STATUS_TEXT, kDetailText, "A record's text does not convert.");
    data.insert(data.end(), bytes->begin(), bytes->end());
  }
  if (!pieces) {
    const auto bytes = codec->fromUtf8(content(node));
    if (!bytes) return fail(failure, DOLPXML_STATUS_TEXT, kDetailText, "A record's text does not convert.");
    data = *bytes;
  }
  // A record longer than the area stays the next one.
  if (data.size() > capacity)
    return fail(failure, DOLPXML_STATUS_LENGTH, kDetailLength, "The record is longer than the caller's area.");
  // The area may be null when its capacity is 0, and memcpy must not get a null pointer even for
  // no bytes.
  if (!data.empty()) std::memcpy(area, data.data(), data.size());
  *name = *recordName;
  *length = data.size();
  // Reached only on success, so a record whose name or text fails to convert also stays the next
  // one.
  ++next_;
  return true;
}

bool Document::close(Failure* failure) {
  // A memory block already has its closing tag after each record, and a document being read has
  // nothing to finish.
  if (!writing_ || file_.empty()) return true;
  if (failed_) {
    dropFile();
    return fail(failure, DOLPXML_STATUS_FILE, kDetailWrite, "The file " + file_ + " was not written whole.");
  }
  const bool ended = appendFile(kClosing, failure) && flushFile(failure);
  // The rename below needs the handle closed, since the file was opened without sharing.
  CloseHandle(static_cast<HANDLE>(handle_));
  handle_ = nullptr;
  if (!ended) {
    dropFile();
    return false;
  }
  // The caller's file is replaced only here, after everything was written. Both names lie in one
  // folder, so no copy between volumes is needed.
  if (!MoveFileExA(temporary_.c_str(), file_.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    const LONG error = LONG(GetLastError());
    dropFile();
    return fail(failure, DOLPXML_STATUS_FILE, error ? error : kDetailRename, "Cannot write the file " + file_);
  }
  // Forgotten so that the destructor does not delete by a name that is no longer this document's.
  temporary_.clear();
  return true;
}

}  // namespace q9tvmprc
