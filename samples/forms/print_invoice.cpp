// A form printed through the print API: the sample invoice form is put in
// C:\samples\forms, a print environment names the default PDF printer and
// the forms folder, and one record fills the customer number field. The
// printer's document is copied to C:\samples\invoice.pdf.
#include <cstdio>
#include <cstring>
#include <string>

#include "q9tvmp10/q9tvmp10.h"
#include "w32base/w32base.h"

namespace {

bool writeFile(const char* path, const std::string& text) {
  HANDLE f = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok = WriteFile(f, text.data(), DWORD(text.size()), &written, nullptr) && written == text.size();
  CloseHandle(f);
  return ok;
}

// The newest PDF document of the temporary folder, where the printer puts
// documents that name no output file.
std::string newestDocument() {
  char folder[MAX_PATH];
  GetTempPathA(sizeof folder, folder);
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((std::string(folder) + "*.pdf").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return "";
  std::string newest;
  FILETIME newestTime{};
  do {
    if (CompareFileTime(&found.ftLastWriteTime, &newestTime) > 0) {
      newestTime = found.ftLastWriteTime;
      newest = std::string(folder) + found.cFileName;
    }
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return newest;
}

MpFeedbackArea area() {
  MpFeedbackArea f;
  std::memset(&f, ' ', sizeof f);
  f.longFormName = nullptr;
  f.dateRecord = nullptr;
  f.userFormData = nullptr;
  f.recordLength = 0;
  return f;
}

}  // namespace

int main() {
  CreateDirectoryA("C:\\samples", nullptr);
  CreateDirectoryA("C:\\samples\\forms", nullptr);
  if (!CopyFileA(ZUN_SAMPLE_INVOICE_FORM, "C:\\samples\\forms\\INVOICE.pmd", FALSE) ||
      !writeFile("C:\\samples\\invoice.env",
                 "PRTNAME     ZUN PDF\r\nSTREAM      0\r\nSTREAMENV   256\r\nLFCODE      6\r\n"
                 "MEDDIR      C:\\samples\\forms\r\nMEDSUF      pmd\r\n")) {
    std::fprintf(stderr, "print_invoice: cannot set up C:\\samples (error %u)\n", GetLastError());
    return 1;
  }
  MpOpenArea open{};
  MpFeedbackArea f = area();
  void* h = DolpOpenEx(&open, &f, "C:\\samples\\invoice.env", nullptr);
  if (h == reinterpret_cast<void*>(-1)) {
    std::fprintf(stderr, "print_invoice: open failed with \"%.2s\"\n", f.returnCode);
    return 1;
  }
  f = area();
  std::memcpy(f.recordName, "CUSTNO  ", 8);
  std::memcpy(f.formName, "INVOICE ", 8);
  char data[100] = "12345678";
  f.recordLength = sizeof data;
  const int written = DolpWriteEx(h, &f, data);
  const std::string code(f.returnCode, 2);
  f = area();
  const int closed = DolpCloseEx(h, &f);
  if (written != 0 || closed != 0) {
    std::fprintf(stderr, "print_invoice: the write answered \"%s\", the close \"%.2s\"\n", code.c_str(), f.returnCode);
    return 1;
  }
  const std::string document = newestDocument();
  if (document.empty() || !CopyFileA(document.c_str(), "C:\\samples\\invoice.pdf", FALSE)) {
    std::fprintf(stderr, "print_invoice: no document from the printer\n");
    return 1;
  }
  char full[MAX_PATH];
  GetFullPathNameA("C:\\samples\\invoice.pdf", sizeof full, full, nullptr);
  std::printf("invoice form printed through the print API to %s\n", full);
  return 0;
}
