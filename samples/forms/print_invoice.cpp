// A form printed through the print API three times: the sample invoice
// form is put in C:\samples\forms, and a print environment for each output
// names the forms folder; records fill the customer number and the name.
// The default PDF printer's document is copied to C:\samples\invoice.pdf;
// a PDF file output writes C:\samples\invoice-file.pdf and a
// page-description stream output C:\samples\invoice.ps.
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

// Opens an output on the environment, writes the customer number and the
// name records and closes: true when every call answered "00".
bool printInvoice(const char* environment) {
  MpOpenArea open{};
  MpFeedbackArea f = area();
  void* h = DolpOpenEx(&open, &f, environment, nullptr);
  if (h == reinterpret_cast<void*>(-1)) {
    std::fprintf(stderr, "print_invoice: open of %s failed with \"%.2s\"\n", environment, f.returnCode);
    return false;
  }
  bool ok = true;
  auto write = [&](const char* record, const char* text) {
    f = area();
    std::memcpy(f.recordName, record, 8);
    std::memcpy(f.formName, "INVOICE ", 8);
    char data[100];
    std::memset(data, ' ', sizeof data);
    std::memcpy(data, text, std::strlen(text));
    f.recordLength = sizeof data;
    if (DolpWriteEx(h, &f, data) != 0) {
      std::fprintf(stderr, "print_invoice: the write of %.8s answered \"%.2s\"\n", record, f.returnCode);
      ok = false;
    }
  };
  write("CUSTNO  ", "12345678");
  // The name record's field starts at byte 8.
  write("NAME    ", "        ACME TRADING");
  f = area();
  if (DolpCloseEx(h, &f) != 0) {
    std::fprintf(stderr, "print_invoice: the close answered \"%.2s\"\n", f.returnCode);
    ok = false;
  }
  return ok;
}

void said(const char* what, const char* path) {
  char full[MAX_PATH];
  GetFullPathNameA(path, sizeof full, full, nullptr);
  std::printf("invoice form printed through the print API %s: %s\n", what, full);
}

}  // namespace

int main() {
  const std::string forms = "MEDDIR      C:\\samples\\forms\r\nMEDSUF      pmd\r\nLFCODE      6\r\n";
  CreateDirectoryA("C:\\samples", nullptr);
  CreateDirectoryA("C:\\samples\\forms", nullptr);
  if (!CopyFileA(ZUN_SAMPLE_INVOICE_FORM, "C:\\samples\\forms\\INVOICE.pmd", FALSE) ||
      !CopyFileA(ZUN_SAMPLE_PDF_SETTINGS, "C:\\samples\\graf2pdf.ini", FALSE) ||
      !writeFile("C:\\samples\\invoice.env",
                 "PRTNAME     ZUN PDF\r\nSTREAM      0\r\nSTREAMENV   256\r\n" + forms) ||
      !writeFile("C:\\samples\\invoice-file.env",
                 "PRTNAME     Files\r\nSTREAM      2\r\nSTREAMFILE  C:\\samples\\invoice-file.pdf\r\n"
                 "PDFSETTING  C:\\samples\\graf2pdf.ini\r\n" + forms) ||
      !writeFile("C:\\samples\\invoice-stream.env",
                 "PRTNAME     Files\r\nSTREAM      1\r\nSTREAMFILE  C:\\samples\\invoice.ps\r\nBANNER      N\r\n" +
                     forms)) {
    std::fprintf(stderr, "print_invoice: cannot set up C:\\samples (error %u)\n", GetLastError());
    return 1;
  }
  if (!printInvoice("C:\\samples\\invoice.env")) return 1;
  const std::string document = newestDocument();
  if (document.empty() || !CopyFileA(document.c_str(), "C:\\samples\\invoice.pdf", FALSE)) {
    std::fprintf(stderr, "print_invoice: no document from the printer\n");
    return 1;
  }
  said("on the default printer", "C:\\samples\\invoice.pdf");
  if (!printInvoice("C:\\samples\\invoice-file.env")) return 1;
  said("as a PDF file output", "C:\\samples\\invoice-file.pdf");
  if (!printInvoice("C:\\samples\\invoice-stream.env")) return 1;
  said("as a page-description stream", "C:\\samples\\invoice.ps");
  return 0;
}
