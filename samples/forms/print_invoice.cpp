// A form printed through the print API: the sample invoice form is put in
// C:\samples\forms, a print environment for each output names the forms
// folder, and one record fills the customer number, the name and the code
// fields. With no argument the default PDF printer prints it (its document
// is copied to C:\samples\invoice.pdf), then a PDF file output writes
// C:\samples\invoice-file.pdf and a page-description stream output
// C:\samples\invoice.ps; with "png" the PNG printer "ZUN PNG" (added to the
// printer store when missing) prints its pages into C:\samples\png; with
// "emf" the default PDF printer's output writes page metafiles instead,
// C:\samples\emf\invoice00001.EMF and on.
#include <cstdio>
#include <cstring>
#include <string>

#include "q9tvmp10/q9tvmp10.h"
#include "w32base/w32base.h"
#include "w32spool/w32spool.h"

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

// The record text in the system's code page (Shift-JIS) from UTF-8.
std::string shiftJis(const char* utf8) {
  WCHAR wide[64] = {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, wide, 64);
  char out[128] = {};
  WideCharToMultiByte(932, 0, wide, n, out, sizeof out, nullptr, nullptr);
  return out;
}

// The PNG printer of the demo: 300 dpi pages into C:\samples\png.
bool addPngPrinter() {
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\ZUN PNG", 0, nullptr,
                      0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return false;
  char folder[MAX_PATH];
  GetFullPathNameA("C:\\samples\\png\\", sizeof folder, folder, nullptr);
  const char* values[][2] = {{"Name", "ZUN PNG"}, {"Port", "PNG:"}, {"Resolutions", "300"}, {"Output Folder", folder}};
  for (const auto& v : values)
    RegSetValueExA(key, v[0], 0, REG_SZ, reinterpret_cast<const BYTE*>(v[1]), DWORD(std::strlen(v[1]) + 1));
  RegCloseKey(key);
  return CreateDirectoryA("C:\\samples\\png", nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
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

// Opens an output on the environment, writes the record once for each of
// its fields and closes: true when every call answered "00".
bool printInvoice(const char* environment) {
  MpOpenArea open{};
  MpFeedbackArea f = area();
  void* h = DolpOpenEx(&open, &f, environment, nullptr);
  if (h == reinterpret_cast<void*>(-1)) {
    std::fprintf(stderr, "print_invoice: open of %s failed with \"%.2s\"\n", environment, f.returnCode);
    return false;
  }
  // The record holds the fields in the form's order: customer number (8
  // bytes), double-byte name (40 bytes), code (13 digits); each write
  // names the field it prints.
  std::string name = shiftJis("山田商店株式会社");
  name.resize(40, ' ');
  std::string record = "12345678" + name + "4912345678904";
  record.resize(100, ' ');
  bool ok = true;
  for (const char* field : {"CUSTNO  ", "NAME    ", "CODE    "}) {
    f = area();
    std::memcpy(f.recordName, field, 8);
    std::memcpy(f.formName, "INVOICE ", 8);
    f.recordLength = DWORD(record.size());
    if (DolpWriteEx(h, &f, record.data()) != 0) {
      std::fprintf(stderr, "print_invoice: the write of %.8s answered \"%.2s\"\n", field, f.returnCode);
      ok = false;
    }
  }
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

int main(int argc, char** argv) {
  const bool png = argc > 1 && std::strcmp(argv[1], "png") == 0;
  const bool emf = argc > 1 && std::strcmp(argv[1], "emf") == 0;
  const std::string forms = "MEDDIR      C:\\samples\\forms\r\nMEDSUF      pmd\r\nLFCODE      6\r\n";
  CreateDirectoryA("C:\\samples", nullptr);
  CreateDirectoryA("C:\\samples\\forms", nullptr);
  if (!CopyFileA(ZUN_SAMPLE_INVOICE_FORM, "C:\\samples\\forms\\INVOICE.pmd", FALSE) ||
      !CopyFileA(ZUN_SAMPLE_PDF_SETTINGS, "C:\\samples\\graf2pdf.ini", FALSE) ||
      !writeFile("C:\\samples\\invoice.env",
                 "PRTNAME     ZUN PDF\r\nSTREAM      0\r\nSTREAMENV   256\r\n" + forms) ||
      !writeFile("C:\\samples\\invoice-png.env",
                 "PRTNAME     ZUN PNG\r\nSTREAM      0\r\nSTREAMENV   256\r\n" + forms) ||
      !writeFile("C:\\samples\\invoice-emf.env",
                 "PRTNAME     ZUN PDF\r\nSTREAM      0\r\nSTREAMENV   512\r\nMETAOUT     MP\r\n"
                 "METAFILE    C:\\samples\\emf\\invoice\r\n" + forms) ||
      !writeFile("C:\\samples\\invoice-file.env",
                 "PRTNAME     Files\r\nSTREAM      2\r\nSTREAMFILE  C:\\samples\\invoice-file.pdf\r\n"
                 "PDFSETTING  C:\\samples\\graf2pdf.ini\r\n" + forms) ||
      !writeFile("C:\\samples\\invoice-stream.env",
                 "PRTNAME     Files\r\nSTREAM      1\r\nSTREAMFILE  C:\\samples\\invoice.ps\r\nBANNER      N\r\n" +
                     forms)) {
    std::fprintf(stderr, "print_invoice: cannot set up C:\\samples (error %u)\n", GetLastError());
    return 1;
  }
  if (png) {
    if (!addPngPrinter()) {
      std::fprintf(stderr, "print_invoice: cannot set up the PNG printer\n");
      return 1;
    }
    if (!printInvoice("C:\\samples\\invoice-png.env")) return 1;
    said("as PNG pages into", "C:\\samples\\png");
    return 0;
  }
  if (emf) {
    if (!CreateDirectoryA("C:\\samples\\emf", nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
      std::fprintf(stderr, "print_invoice: cannot make C:\\samples\\emf (error %u)\n", GetLastError());
      return 1;
    }
    if (!printInvoice("C:\\samples\\invoice-emf.env")) return 1;
    said("as page metafiles", "C:\\samples\\emf\\invoice00001.EMF");
    return 0;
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
