// One XML document of the library: written record by record into a file
// (under a temporary name until it is closed) or into the caller's memory
// block (kept well formed after every record), or read record by record
// from either after it was checked against the schema.
#pragma once

#include <libxml/tree.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "record_text.h"

namespace q9tvmprc {

// A failure: the library's status, a detail code and a message.
struct Failure {
  const char* status;
  LONG detail;
  std::string message;
};

class Document {
 public:
  ~Document();

  // Starts a document; false with `failure` set.
  bool startWrite(const std::string& file, BYTE* memory, DWORD size, CodeKind kind, const std::string& writer,
                  Failure* failure);
  bool startRead(const std::string& file, const BYTE* memory, DWORD size, Failure* failure);

  bool writing() const { return writing_; }
  const std::string& file() const { return file_; }

  // One record: its form name and name (bytes up to their NUL) and data.
  bool write(const std::string& form, const std::string& name, const BYTE* data, size_t size, Failure* failure);
  // The next record into `area` of `capacity` bytes; its name and length.
  bool read(BYTE* area, size_t capacity, std::string* name, size_t* length, Failure* failure);
  // A new memory block: a new document in it (write), the document it
  // holds (read).
  bool takeBlock(BYTE* memory, DWORD size, Failure* failure);
  // Ends the document: a file gets its closing tag and its own name.
  bool close(Failure* failure);

 private:
  bool writeBlock(const std::string& element, Failure* failure);
  bool appendFile(const std::string& text, Failure* failure);
  bool flushFile(Failure* failure);
  bool parse(const BYTE* data, size_t size, Failure* failure);
  Codec* codecFor(CodeKind kind, Failure* failure);
  void dropFile();

  bool writing_ = false;
  bool failed_ = false;
  CodeKind kind_ = CodeKind::kSjis;
  std::string file_;        // the caller's name; "" for a memory block
  std::string temporary_;   // the file being written
  void* handle_ = nullptr;  // of the temporary file
  std::string pending_;     // written to the file in blocks
  BYTE* memory_ = nullptr;
  DWORD memorySize_ = 0;
  size_t used_ = 0;   // bytes of the block before the closing tag
  std::string head_;  // the document's start, repeated in a new block
  std::map<CodeKind, std::unique_ptr<Codec>> codecs_;
  xmlDocPtr doc_ = nullptr;
  std::vector<xmlNodePtr> records_;
  size_t next_ = 0;
};

// The schema text (xml-output.rng), built into the library.
extern const char kSchemaText[];

}  // namespace q9tvmprc
